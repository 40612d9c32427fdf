# The accounting area and the ledger page kit every accounting page is built from.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AccountingContent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccountingPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerAttentionRow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerChecklist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerClassPicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerNote.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerPager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerRowsLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerTabLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerTable.cpp

  ${CMAKE_CURRENT_LIST_DIR}/LedgerTitle.cpp

  ${CMAKE_CURRENT_LIST_DIR}/ModeSwitch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayablesParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayablesTable.cpp)

add_executable(QorAccountingTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/AccountingAreaTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LedgerKitTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/PayablesTests.cpp)
target_link_libraries(QorAccountingTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorAccountingTests PROPERTIES AUTOMOC ON)
qor_warnings(QorAccountingTests)
add_test(NAME QorAccountingTests COMMAND dbus-run-session -- $<TARGET_FILE:QorAccountingTests>)
set_tests_properties(QorAccountingTests PROPERTIES LABELS "shell;accounting" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
