# The library list's reload with 10,000 documents; offscreen.
add_executable(bench_library_window ${CMAKE_CURRENT_SOURCE_DIR}/LibraryWindowBench.cpp)
target_link_libraries(bench_library_window PRIVATE QorAppShell)
