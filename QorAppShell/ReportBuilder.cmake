# The report builder: its settings strip, the table with the fixed label column, and the page that
# loads the books once and saves, opens and exports custom reports.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LedgerReportControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerReportTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportBuilderPage.cpp)

add_executable(QorReportBuilderTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ReportBuilderTableTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ReportBuilderPageTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ReportBuilderScreens.cpp)
target_link_libraries(QorReportBuilderTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorReportBuilderTests PROPERTIES AUTOMOC ON)
qor_warnings(QorReportBuilderTests)
add_test(NAME QorReportBuilderTests COMMAND dbus-run-session -- $<TARGET_FILE:QorReportBuilderTests>)
set_tests_properties(QorReportBuilderTests PROPERTIES LABELS "shell;accounting;reports" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
