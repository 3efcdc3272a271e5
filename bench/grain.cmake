# bench_grain: the Monte-Carlo grain kernels with the fields and tables of
# the grain set-up (plugin code, hence its own target), and, where the host
# harness and the bundle are built, a frame through the plug-in.
list(APPEND QUORVELIN_BENCH_CUSTOM grain.cu)
if(TARGET quorvelin::plugin_core)
  quorvelin_add_benchmark(bench_grain SOURCES ${CMAKE_CURRENT_LIST_DIR}/grain.cu LIBS quorvelin::gpu quorvelin::plugin_core
    quorvelin::parallel)
  if(TARGET quorvelin::host_harness AND TARGET QuorvelinPlugin)
    target_link_libraries(bench_grain PRIVATE quorvelin::host_harness)
    target_include_directories(bench_grain PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(bench_grain PRIVATE QUORVELIN_BENCH_PLUGIN_FRAME=1)
  endif()
endif()
