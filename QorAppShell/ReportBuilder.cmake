# The report builder: its settings strip and the table with the fixed label column.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LedgerReportControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerReportTable.cpp)

add_executable(QorReportBuilderTests
  ${CMAKE_CURRENT_LIST_DIR}/tests/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ReportBuilderTableTests.cpp)
target_link_libraries(QorReportBuilderTests PRIVATE QorAppShell Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorReportBuilderTests PROPERTIES AUTOMOC ON)
qor_warnings(QorReportBuilderTests)
add_test(NAME QorReportBuilderTests COMMAND dbus-run-session -- $<TARGET_FILE:QorReportBuilderTests>)
set_tests_properties(QorReportBuilderTests PROPERTIES LABELS "shell;accounting;reports" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/lsan.supp")
