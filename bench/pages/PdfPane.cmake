# The PDF pane's first painted page of a 100-page document and its page flips; offscreen.
add_executable(bench_pdf_pane ${CMAKE_CURRENT_SOURCE_DIR}/PdfPaneBench.cpp)
target_link_libraries(bench_pdf_pane PRIVATE QorAppShell QorPDFWriters)
# Documents are shown and their thumbnails drawn by the page service.
target_compile_definitions(bench_pdf_pane PRIVATE QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-pages>")
add_dependencies(bench_pdf_pane quorrel-pages)
