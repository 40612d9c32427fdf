# The journal problems banner above the ledger reports, and the tax year and payee reports.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LedgerProblemsBanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerTaxYear.cpp)

add_executable(QorTaxReportsTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LedgerProblemsBannerTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LedgerTaxYearTests.cpp

  ${CMAKE_CURRENT_LIST_DIR}/tests/TaxReportsScreens.cpp)
target_link_libraries(QorTaxReportsTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorTaxReportsTests PROPERTIES AUTOMOC ON)
qor_warnings(QorTaxReportsTests)
add_test(NAME QorTaxReportsTests COMMAND dbus-run-session -- $<TARGET_FILE:QorTaxReportsTests>)
set_tests_properties(QorTaxReportsTests PROPERTIES LABELS "shell;accounting;reports" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
