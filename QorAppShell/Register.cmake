# The transactions register: its rows, filters, loading, table, selection, actions and page.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TransactionRow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransactionsFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransactionsActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransactionsDetail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransactionsLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransactionsNotice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransactionsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransactionsSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransactionsTable.cpp)

add_executable(QorRegisterTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp

  ${CMAKE_CURRENT_LIST_DIR}/tests/RegisterRowsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/RegisterLoaderTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/RegisterPartsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/RegisterPageTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/RegisterDetailTests.cpp)
target_link_libraries(QorRegisterTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorRegisterTests PROPERTIES AUTOMOC ON)
qor_warnings(QorRegisterTests)
add_test(NAME QorRegisterTests COMMAND dbus-run-session -- $<TARGET_FILE:QorRegisterTests>)
set_tests_properties(QorRegisterTests PROPERTIES LABELS "shell;accounting;register" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
