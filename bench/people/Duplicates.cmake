# The duplicate review's compare sheet, line comparison and first-page preview; offscreen.
# Qt's PDF engine, in this process, is the reference measured against; the application links none.
find_package(Qt6 REQUIRED COMPONENTS Pdf)
add_executable(bench_duplicates ${CMAKE_CURRENT_SOURCE_DIR}/DuplicatesBench.cpp)
target_link_libraries(bench_duplicates PRIVATE QorAppShell QorPDFWriters Qt6::Pdf)
# Documents are shown and their thumbnails drawn by the page service.
target_compile_definitions(bench_duplicates PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-pages>")
add_dependencies(bench_duplicates quorrel-pages)
