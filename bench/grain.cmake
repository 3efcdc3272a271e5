# bench_grain: the Monte-Carlo grain kernels with the fields and tables of
# the grain set-up (plugin code, hence its own target).
list(APPEND QUORVELIN_BENCH_CUSTOM grain.cu)
if(TARGET quorvelin::plugin_core)
  quorvelin_add_benchmark(bench_grain SOURCES ${CMAKE_CURRENT_LIST_DIR}/grain.cu LIBS quorvelin::gpu quorvelin::plugin_core
    quorvelin::parallel)
endif()
