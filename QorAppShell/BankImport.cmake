# The bank file import sheet: column mapping, review and preview.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BankColumnMapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BankImportReview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BankImportSheet.cpp)

add_executable(QorBankImportTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/BankImportSheetTests.cpp)
target_link_libraries(QorBankImportTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorBankImportTests PROPERTIES AUTOMOC ON)
qor_warnings(QorBankImportTests)
add_test(NAME QorBankImportTests COMMAND dbus-run-session -- $<TARGET_FILE:QorBankImportTests>)
set_tests_properties(QorBankImportTests PROPERTIES LABELS "shell;accounting" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
