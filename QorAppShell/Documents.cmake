# The Import page and the documents page: the drop zone, the reading progress card, and their
# tests on real libraries.
target_sources(QorAppShell PRIVATE

  ${CMAKE_CURRENT_LIST_DIR}/DocumentRowDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentDragOut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentTableHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentsBulkBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentsColumns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentsEmptyState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentsHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentsLayoutView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentsSplit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentsViewMenus.cpp

  ${CMAKE_CURRENT_LIST_DIR}/RowStatus.cpp

  ${CMAKE_CURRENT_LIST_DIR}/ThumbnailCache.cpp

  ${CMAKE_CURRENT_LIST_DIR}/DropOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DropZone.cpp

  ${CMAKE_CURRENT_LIST_DIR}/ReadingProgressCard.cpp

  ${CMAKE_CURRENT_LIST_DIR}/UploadPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UploadWatchRow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WatchedFolderPoller.cpp
)

add_executable(QorDocumentsPageTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/UploadPageTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/DocumentsListTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/DocumentRulesTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/DocumentsPreviewTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ThumbnailCacheTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/WatchedFolderTests.cpp)
target_link_libraries(QorDocumentsPageTests PRIVATE QorAppShell qor_gui_testing QorPDFWriters Qt6::Test GTest::gtest GTest::gtest_main
  Threads::Threads)
set_target_properties(QorDocumentsPageTests PROPERTIES AUTOMOC ON)
qor_warnings(QorDocumentsPageTests)
add_test(NAME QorDocumentsPageTests COMMAND dbus-run-session -- $<TARGET_FILE:QorDocumentsPageTests>)
set_tests_properties(QorDocumentsPageTests PROPERTIES LABELS "shell;documents" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;ASAN_OPTIONS=fast_unwind_on_malloc=0;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/pdf-lsan.supp")
