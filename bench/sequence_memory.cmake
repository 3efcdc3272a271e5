# bench_sequence_memory: the resident set over a long sequence of frames and
# after the last instance is destroyed, through the plug-in of the built
# bundle, with the cpu back-end's pools (bench/sequence_memory.py runs each
# case in a process of its own).
list(APPEND QUORVELIN_BENCH_CUSTOM sequence_memory.cpp)
if(QUORVELIN_DEVICE STREQUAL "cpu" AND TARGET quorvelin::host_harness AND TARGET QuorvelinPlugin)
  quorvelin_add_benchmark(bench_sequence_memory SOURCES ${CMAKE_CURRENT_LIST_DIR}/sequence_memory.cpp
    LIBS quorvelin::host_harness)
  target_include_directories(bench_sequence_memory PRIVATE ${PROJECT_SOURCE_DIR})
endif()
