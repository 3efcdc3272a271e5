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

# Test and benchmark programs with kernels of their own are built by nvcc for
# one architecture, as real code and as PTX that the driver compiles for any
# newer GPU: they check behaviour, not the code of every GPU generation, and
# each further architecture adds to their compile time.
set(QUORVELIN_TEST_CUDA_ARCHITECTURES 75 CACHE STRING
  "CUDA architectures of the test and benchmark programs (the device unit has its own list)")

# quorvelin_executable_on_device(<target>)
# The part that test and benchmark programs share: the device sources, and
# under "cuda" the architectures of their own kernels.
function(quorvelin_executable_on_device target)
  quorvelin_device_sources(${target})
  if(QUORVELIN_DEVICE STREQUAL "cuda")
    set_target_properties(${target} PROPERTIES CUDA_ARCHITECTURES "${QUORVELIN_TEST_CUDA_ARCHITECTURES}")
  endif()
endfunction()

# quorvelin_add_test(<name> [CPU_BACKEND] [DISPLAY] SOURCES <files...> [LIBS <libs...>])
# One GoogleTest binary, registered with CTest test by test.
#
# DISPLAY: the test opens windows. It is listed and run under a virtual X
# server of its own (xvfb-run -a), one such test at a time, and a sanitizer
# build reports no leaks made inside GTK, GLib and fontconfig
# (tests/gtk-leaks.supp); every other leak still fails it.
#
# CPU_BACKEND: the test drives the cpu back-end's controls (device/cpu/
# control.h: virtual devices, counters, deferred mode, failing allocations),
# which exist only there; it is not built under "cuda". Every other test is
# built for both back-ends.
#
# Under "cuda" nothing here can run a test, so tests are listed when ctest
# runs, not at build time.
function(quorvelin_add_test name)
  cmake_parse_arguments(ARG "CPU_BACKEND;DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_CPU_BACKEND AND NOT QUORVELIN_DEVICE STREQUAL "cpu")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  quorvelin_executable_on_device(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(QUORVELIN_SANITIZE)
    # A checking build compiles the tests' own code without optimisation:
    # their host references inline the film and grain maths, whose
    # instrumentation costs minutes a file when optimised, and the sanitizers
    # see every access all the same. The product's libraries keep the
    # build's level.
    target_compile_options(${name} PRIVATE -O0)
    # A test whose cases cost many times as much there may run fewer of them.
    target_compile_definitions(${name} PRIVATE QUORVELIN_SANITIZED=1)
  endif()
  set(properties LABELS unit)
  if(ARG_DISPLAY)
    find_program(QUORVELIN_XVFB_RUN xvfb-run)
    if(NOT QUORVELIN_XVFB_RUN)
      message(FATAL_ERROR "${name} needs xvfb-run (Debian packages xvfb and xauth; scripts/setup installs them)")
    endif()
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${QUORVELIN_XVFB_RUN};-a")
    list(APPEND properties RESOURCE_LOCK xvfb
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/gtk-leaks.supp")
  endif()
  if(QUORVELIN_DEVICE STREQUAL "cpu")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()

# quorvelin_add_benchmark(<name> SOURCES <files...> [LIBS <libs...>])
function(quorvelin_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quorvelin_executable_on_device(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
