# The bills to pay: the bill set, the bills section of the accounting area and a bill's detail, and
# the vendors with their dialog.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BillsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CalendarModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CalendarReminders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayablesBill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayablesBillDetail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayablesVendorDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PayablesVendors.cpp)

add_executable(QorPayablesTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp

  ${CMAKE_CURRENT_LIST_DIR}/tests/PayablesBillTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/BillDetailTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/BillsPageTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/VendorsPageTests.cpp)
target_link_libraries(QorPayablesTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorPayablesTests PROPERTIES AUTOMOC ON)
qor_warnings(QorPayablesTests)
add_test(NAME QorPayablesTests COMMAND dbus-run-session -- $<TARGET_FILE:QorPayablesTests>)
set_tests_properties(QorPayablesTests PROPERTIES LABELS "shell;accounting;payables" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
