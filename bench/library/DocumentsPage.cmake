# The documents page with 10,000 documents: scrolling, sorting and filtering; offscreen.
add_executable(bench_documents_page ${CMAKE_CURRENT_SOURCE_DIR}/DocumentsPageBench.cpp)
target_link_libraries(bench_documents_page PRIVATE QorAppShell QorPDFWriters)
