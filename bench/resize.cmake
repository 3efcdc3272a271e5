# bench_resize: the CPU Lanczos resize against OpenCV (cv::resize,
# INTER_LANCZOS4) and libvips (vips_reduce / vips_resize). Built only when
# both peers are installed (Debian libopencv-imgproc-dev and libvips-dev).
list(APPEND QUORVELIN_BENCH_CUSTOM resize.cpp)

find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  set(QUORVELIN_OPENCV_LIBS opencv_core opencv_imgproc)
else()
  # Debian's libopencv-imgproc-dev ships headers and libraries without the
  # CMake package files (those come with the full libopencv-dev).
  find_path(QUORVELIN_OPENCV_INCLUDE opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
  find_library(QUORVELIN_OPENCV_CORE opencv_core)
  find_library(QUORVELIN_OPENCV_IMGPROC opencv_imgproc)
  if(QUORVELIN_OPENCV_INCLUDE AND QUORVELIN_OPENCV_CORE AND QUORVELIN_OPENCV_IMGPROC)
    add_library(quorvelin_opencv INTERFACE)
    target_include_directories(quorvelin_opencv SYSTEM INTERFACE ${QUORVELIN_OPENCV_INCLUDE})
    target_link_libraries(quorvelin_opencv INTERFACE ${QUORVELIN_OPENCV_IMGPROC} ${QUORVELIN_OPENCV_CORE})
    set(QUORVELIN_OPENCV_LIBS quorvelin_opencv)
  endif()
endif()

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(QUORVELIN_VIPS QUIET IMPORTED_TARGET vips)
endif()

if(QUORVELIN_OPENCV_LIBS AND QUORVELIN_VIPS_FOUND AND TARGET quorvelin::pipelines)
  quorvelin_add_benchmark(bench_resize SOURCES ${CMAKE_CURRENT_LIST_DIR}/resize.cpp
    LIBS quorvelin::pipelines ${QUORVELIN_OPENCV_LIBS} PkgConfig::QUORVELIN_VIPS)
else()
  message(WARNING "bench_resize skipped: it needs OpenCV imgproc and libvips (pkg-config vips)")
endif()
