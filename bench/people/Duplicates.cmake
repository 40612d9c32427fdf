# The duplicate review's compare sheet, line comparison and first-page preview; offscreen.
add_executable(bench_duplicates ${CMAKE_CURRENT_SOURCE_DIR}/DuplicatesBench.cpp)
target_link_libraries(bench_duplicates PRIVATE QorAppShell QorPDFWriters)
