# The accounting dashboard: its period, figures, charts and page.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AccountingDashboardPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerChartScale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerChartText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerCharts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerFigureStrip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerFigures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerRange.cpp)

add_executable(QorDashboardTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp

  ${CMAKE_CURRENT_LIST_DIR}/tests/DashboardTextTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/DashboardFiguresTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/DashboardChartsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/DashboardPageTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/DashboardScreens.cpp)
target_link_libraries(QorDashboardTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorDashboardTests PROPERTIES AUTOMOC ON)
qor_warnings(QorDashboardTests)
add_test(NAME QorDashboardTests COMMAND dbus-run-session -- $<TARGET_FILE:QorDashboardTests>)
set_tests_properties(QorDashboardTests PROPERTIES LABELS "shell;accounting" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
