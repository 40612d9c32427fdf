# The accounting area and the ledger page kit every accounting page is built from.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AccountingContent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccountingPage.cpp

)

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
