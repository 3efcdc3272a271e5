# bench_render_entry: frames through the plug-in's render entry, driven by
# the host harness on the built bundle.
list(APPEND QUORVELIN_BENCH_CUSTOM render_entry.cpp)
if(TARGET quorvelin::host_harness AND TARGET QuorvelinPlugin)
  quorvelin_add_benchmark(bench_render_entry SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_entry.cpp
    LIBS quorvelin::host_harness)
  target_include_directories(bench_render_entry PRIVATE ${PROJECT_SOURCE_DIR})
endif()
