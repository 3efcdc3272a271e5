# Helpers shared by every CMakeLists of the project.

# quorvelin_device_sources(<target>)
# Marks the target's .cu files for the selected back-end: nvcc under "cuda",
# the host C++ compiler (as C++) under "cpu", and links the device layer.
function(quorvelin_device_sources target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cu$" AND QUORVELIN_DEVICE STREQUAL "cpu")
      # CMake passes "-x c++" for a .cu file compiled as CXX.
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES LANGUAGE CXX)
    endif()
  endforeach()
  target_link_libraries(${target} PUBLIC quorvelin::device)
endfunction()

# quorvelin_add_subdirectories(<dir>...)
# Adds each directory that exists and holds a CMakeLists.txt, then does the
# same for its immediate children, so that a new folder needs no edit here.
function(quorvelin_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    set(path "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
    if(EXISTS "${path}/CMakeLists.txt")
      add_subdirectory(${dir})
    elseif(IS_DIRECTORY "${path}")
      file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${path}/*")
      list(SORT children)
      foreach(child IN LISTS children)
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
          add_subdirectory(${child})
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

# quorvelin_add_test(<name> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest binary, registered with CTest test by test.
function(quorvelin_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quorvelin_device_sources(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()

# quorvelin_add_benchmark(<name> SOURCES <files...> [LIBS <libs...>])
function(quorvelin_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quorvelin_device_sources(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
