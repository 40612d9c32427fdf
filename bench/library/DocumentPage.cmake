# The document page opening a 100-page PDF from the library and flipping its pages; offscreen.
add_executable(bench_document_page ${CMAKE_CURRENT_SOURCE_DIR}/DocumentPageBench.cpp)
target_link_libraries(bench_document_page PRIVATE QorAppShell QorPDFWriters)
