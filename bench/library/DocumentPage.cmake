# The document page opening a 100-page PDF from the library and flipping its pages; offscreen.
# Qt's PDF engine, in this process, is the reference measured against; the application links none.
find_package(Qt6 REQUIRED COMPONENTS Pdf)
add_executable(bench_document_page ${CMAKE_CURRENT_SOURCE_DIR}/DocumentPageBench.cpp)
target_link_libraries(bench_document_page PRIVATE QorAppShell QorPDFWriters Qt6::Pdf)
# Documents are shown and their thumbnails drawn by the page service.
target_compile_definitions(bench_document_page PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-pages>")
add_dependencies(bench_document_page quorrel-pages)
