# The transaction detail sheet with its documents and preview, the category picker, the coverage
# label, the merchant rule offer and the rules sheet.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LedgerCategoryPicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerCoveredLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerBrowseDocuments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerTransactionSheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransactionPreview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerRuleOffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerRulesSheet.cpp)

add_executable(QorTransactionDetailTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CategoryPickerTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TransactionSheetTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/MerchantRuleTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TransactionDetailScreens.cpp)
target_link_libraries(QorTransactionDetailTests PRIVATE QorAppShell qor_gui_testing QorPDFWriters Qt6::Test GTest::gtest
  GTest::gtest_main Threads::Threads)
set_target_properties(QorTransactionDetailTests PROPERTIES AUTOMOC ON)
qor_warnings(QorTransactionDetailTests)
add_test(NAME QorTransactionDetailTests COMMAND dbus-run-session -- $<TARGET_FILE:QorTransactionDetailTests>)
set_tests_properties(QorTransactionDetailTests PROPERTIES LABELS "shell;accounting" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/pdf-lsan.supp")
