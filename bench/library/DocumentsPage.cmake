# The documents page with 10,000 documents: scrolling, sorting and filtering; offscreen.
add_executable(bench_documents_page ${CMAKE_CURRENT_SOURCE_DIR}/DocumentsPageBench.cpp)
target_link_libraries(bench_documents_page PRIVATE QorAppShell QorPDFWriters)
# Documents are shown and their thumbnails drawn by the page service.
target_compile_definitions(bench_documents_page PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-pages>")
add_dependencies(bench_documents_page quorrel-pages)
