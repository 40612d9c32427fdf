# The notebook studio: panning a 500-box mind map, saving it as a PNG and sorting a 2,000-row table,
# against plain Qt doing the same; offscreen.
add_executable(bench_studio ${CMAKE_CURRENT_SOURCE_DIR}/StudioBench.cpp)
target_link_libraries(bench_studio PRIVATE QorAppShell)
