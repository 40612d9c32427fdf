# Financial Reports: the reports tab of the accounting area with its report period controls.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PayablesReportPeriod.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayablesReports.cpp)

add_executable(QorReportsPageTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp

  ${CMAKE_CURRENT_LIST_DIR}/tests/ReportPeriodTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ReportsPageTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ReportsPageScreens.cpp)
target_link_libraries(QorReportsPageTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorReportsPageTests PROPERTIES AUTOMOC ON)
qor_warnings(QorReportsPageTests)
add_test(NAME QorReportsPageTests COMMAND dbus-run-session -- $<TARGET_FILE:QorReportsPageTests>)
set_tests_properties(QorReportsPageTests PROPERTIES LABELS "shell;accounting;payables" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
