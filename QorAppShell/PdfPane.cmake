# The document page: its PDF pane (controller, document view, find bar, page field, the drag of
# the file out), its view, toolbar, actions and window, with their GUI tests on real PDFs.
find_package(Qt6 REQUIRED COMPONENTS Pdf PdfWidgets)

target_sources(QorAppShell PRIVATE
  DocumentFileDrag.cpp PdfController.cpp PdfDocumentView.cpp PdfFindBar.cpp PdfPageField.cpp PdfPane.cpp
  PdfPageTurns.cpp PdfReadLines.cpp RecentPDFs.cpp DocumentPageModel.cpp DocumentText.cpp
  DocumentPageActions.cpp DocumentToolbar.cpp DocumentPageView.cpp DocumentPrint.cpp DocumentWindow.cpp
)
target_link_libraries(QorAppShell PUBLIC Qt6::Pdf Qt6::PdfWidgets PRIVATE QorPDFWriters)

add_executable(QorPdfPaneTests guitesting/TestMain.cpp tests/PdfPaneTests.cpp tests/DocumentPageModelTests.cpp
  tests/DocumentTextTests.cpp tests/DocumentPageViewTests.cpp)
target_link_libraries(QorPdfPaneTests PRIVATE QorAppShell qor_gui_testing QorPDFWriters Qt6::Test GTest::gtest GTest::gtest_main
  Threads::Threads)
set_target_properties(QorPdfPaneTests PROPERTIES AUTOMOC ON)
qor_warnings(QorPdfPaneTests)
add_test(NAME QorPdfPaneTests COMMAND dbus-run-session -- $<TARGET_FILE:QorPdfPaneTests>)
set_tests_properties(QorPdfPaneTests PROPERTIES LABELS shell TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/pdf-lsan.supp")
