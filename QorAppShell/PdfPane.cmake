# The document page: its PDF pane (controller, document view, find bar, page field, the drag of
# the file out), its view, toolbar, actions and window, with their GUI tests on real PDFs.
find_package(Qt6 REQUIRED COMPONENTS Pdf PdfWidgets)

target_sources(QorAppShell PRIVATE

)
target_link_libraries(QorAppShell PUBLIC Qt6::Pdf Qt6::PdfWidgets PRIVATE QorPDFWriters)

