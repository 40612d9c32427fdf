# Custom reports of the books: the report settings with their saved form, and the grid of figures
# computed from them.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LedgerReportSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerReportGrid.cpp)

add_executable(QorCustomReportsTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp

  ${CMAKE_CURRENT_LIST_DIR}/tests/ReportSettingsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ReportGridTests.cpp)
target_link_libraries(QorCustomReportsTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorCustomReportsTests PROPERTIES AUTOMOC ON)
qor_warnings(QorCustomReportsTests)
add_test(NAME QorCustomReportsTests COMMAND dbus-run-session -- $<TARGET_FILE:QorCustomReportsTests>)
set_tests_properties(QorCustomReportsTests PROPERTIES LABELS "shell;accounting;reports" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
