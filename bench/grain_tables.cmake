# bench_grain_tables: the per-render fill of the grain lookup tables (plugin
# code, hence its own target): one entry after another, in parallel, and the
# render's fill of three channels with and without reuse.
list(APPEND QUORVELIN_BENCH_CUSTOM grain_tables.cpp)
if(TARGET quorvelin::plugin_core)
  quorvelin_add_benchmark(bench_grain_tables SOURCES ${CMAKE_CURRENT_LIST_DIR}/grain_tables.cpp
    LIBS quorvelin::plugin_core)
endif()
