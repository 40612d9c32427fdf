# Two reports of the reports page: the unpaid bills by age and the financial ratios of the books.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PayablesAging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayablesRatios.cpp)

add_executable(QorAgingRatiosTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/PayablesAgingTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/PayablesRatiosTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/PayablesAgingRatiosScreens.cpp)
target_link_libraries(QorAgingRatiosTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorAgingRatiosTests PROPERTIES AUTOMOC ON)
qor_warnings(QorAgingRatiosTests)
add_test(NAME QorAgingRatiosTests COMMAND dbus-run-session -- $<TARGET_FILE:QorAgingRatiosTests>)
set_tests_properties(QorAgingRatiosTests PROPERTIES LABELS "shell;accounting;payables" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
