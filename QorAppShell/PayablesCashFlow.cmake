# The cash flow statement of the reports and its month-end cash chart.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PayablesCashChart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayablesCashFlow.cpp)

add_executable(QorCashFlowTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/CashFlowViewTests.cpp)
target_link_libraries(QorCashFlowTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorCashFlowTests PROPERTIES AUTOMOC ON)
qor_warnings(QorCashFlowTests)
add_test(NAME QorCashFlowTests COMMAND dbus-run-session -- $<TARGET_FILE:QorCashFlowTests>)
set_tests_properties(QorCashFlowTests PROPERTIES LABELS "shell;accounting;payables" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
