# The duplicate review's compare sheet, line comparison and first-page preview; offscreen.
add_executable(bench_duplicates ${CMAKE_CURRENT_SOURCE_DIR}/DuplicatesBench.cpp)
target_link_libraries(bench_duplicates PRIVATE QorAppShell QorPDFWriters)
# Documents are shown and their thumbnails drawn by the page service.
target_compile_definitions(bench_duplicates PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-pages>")
add_dependencies(bench_duplicates quorrel-pages)
