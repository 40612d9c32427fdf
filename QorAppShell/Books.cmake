# The books' own pages: the chart of accounts, the journal and the recurring entries.

target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AccountDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CategoryAccounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChartOfAccountsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JournalEntriesPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JournalEntryDialog.cpp

  ${CMAKE_CURRENT_LIST_DIR}/RecurringDuePrompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecurringEntriesPage.cpp
)

add_executable(QorBooksPagesTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LedgerEntryFormTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ChartOfAccountsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/JournalPagesTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/RecurringPagesTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/BooksPagesScreens.cpp)
target_link_libraries(QorBooksPagesTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorBooksPagesTests PROPERTIES AUTOMOC ON)
qor_warnings(QorBooksPagesTests)
add_test(NAME QorBooksPagesTests COMMAND dbus-run-session -- $<TARGET_FILE:QorBooksPagesTests>)
set_tests_properties(QorBooksPagesTests PROPERTIES LABELS "shell;accounting;books" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
