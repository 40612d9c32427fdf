# Reconciliation and fixed assets: the reconciliation section with its set-up form and check-off
# session, and the fixed assets section with the asset dialog.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CheckOffTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FixedAssetDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FixedAssetsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReconciliationData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReconciliationPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReconciliationSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReconciliationSetup.cpp)

add_executable(QorReconcileTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp

  ${CMAKE_CURRENT_LIST_DIR}/tests/ReconciliationSetupTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ReconciliationPageTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ReconciliationSessionTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/FixedAssetsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ReconcileScreens.cpp)
target_link_libraries(QorReconcileTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorReconcileTests PROPERTIES AUTOMOC ON)
qor_warnings(QorReconcileTests)
add_test(NAME QorReconcileTests COMMAND dbus-run-session -- $<TARGET_FILE:QorReconcileTests>)
set_tests_properties(QorReconcileTests PROPERTIES LABELS "shell;accounting;reconcile" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
