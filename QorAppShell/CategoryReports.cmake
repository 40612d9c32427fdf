# What the register's categorised transactions add up to: the category profit and loss, and the
# budgets and classes pages built on it.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LedgerProfitLoss.cpp

  ${CMAKE_CURRENT_LIST_DIR}/LedgerProfitLossCard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerBudgetLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerBudgetBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerBudgetCard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BudgetsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClassesPage.cpp)

add_executable(QorCategoryReportsTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ProfitLossTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/TotalLineTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ProfitLossCardTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/BudgetLineTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/BudgetsPageTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ClassesPageTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CategoryReportsScreens.cpp)
target_link_libraries(QorCategoryReportsTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorCategoryReportsTests PROPERTIES AUTOMOC ON)
qor_warnings(QorCategoryReportsTests)
add_test(NAME QorCategoryReportsTests COMMAND dbus-run-session -- $<TARGET_FILE:QorCategoryReportsTests>)
set_tests_properties(QorCategoryReportsTests PROPERTIES LABELS "shell;accounting;reports" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
