# The info tab of a document's page: its sections, the read fields by type, line items with their
# categories, the corrections and the changes with undo, with their tests on real libraries.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DocumentInfoCorrections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentInfoItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentInfoSections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentInfoView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InfoSection.cpp

)

add_executable(QorDocumentInfoTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/InfoTextTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/DocumentInfoViewTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ArchiveCopyTests.cpp
)
target_link_libraries(QorDocumentInfoTests PRIVATE QorAppShell qor_gui_testing qor_test_support Qt6::Test GTest::gtest
  GTest::gtest_main Threads::Threads)
set_target_properties(QorDocumentInfoTests PROPERTIES AUTOMOC ON)
qor_warnings(QorDocumentInfoTests)
add_test(NAME QorDocumentInfoTests COMMAND dbus-run-session -- $<TARGET_FILE:QorDocumentInfoTests>)
set_tests_properties(QorDocumentInfoTests PROPERTIES LABELS shell TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=America/Los_Angeles;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/pdf-lsan.supp")
