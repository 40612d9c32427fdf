# The statements of the books: the balance sheet, the profit and loss of the books and the trial
# balance, with their report bar, own and owe strip and empty state.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LedgerBooksEmpty.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerReportViews.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerReports.cpp)

add_executable(QorLedgerReportsTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LedgerReportsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LedgerReportsScreens.cpp)
target_link_libraries(QorLedgerReportsTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorLedgerReportsTests PROPERTIES AUTOMOC ON)
qor_warnings(QorLedgerReportsTests)
add_test(NAME QorLedgerReportsTests COMMAND dbus-run-session -- $<TARGET_FILE:QorLedgerReportsTests>)
set_tests_properties(QorLedgerReportsTests PROPERTIES LABELS "shell;accounting;reports" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
