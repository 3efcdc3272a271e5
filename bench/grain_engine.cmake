# bench_grain_engine: the grain engine over one to three virtual GPUs (the
# cpu back-end's controls), with the tables the grain set-up fills (plugin
# code, hence its own target).
list(APPEND QUORVELIN_BENCH_CUSTOM grain_engine.cu)
if(TARGET quorvelin::plugin_core AND QUORVELIN_DEVICE STREQUAL "cpu")
  quorvelin_add_benchmark(bench_grain_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/grain_engine.cu
    LIBS quorvelin::pipelines quorvelin::plugin_core)
endif()
