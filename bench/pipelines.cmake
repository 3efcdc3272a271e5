# bench_pipelines: frames through the pipelines of the built bundle, with the
# cpu back-end's counters per frame.
list(APPEND QUORVELIN_BENCH_CUSTOM pipelines.cpp)
if(QUORVELIN_DEVICE STREQUAL "cpu" AND TARGET quorvelin::host_harness AND TARGET QuorvelinPlugin)
  quorvelin_add_benchmark(bench_pipelines SOURCES ${CMAKE_CURRENT_LIST_DIR}/pipelines.cpp
    LIBS quorvelin::host_harness)
  target_include_directories(bench_pipelines PRIVATE ${PROJECT_SOURCE_DIR})
endif()
