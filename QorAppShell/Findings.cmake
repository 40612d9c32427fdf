# Findings over the books: the anomalies page and the possible-assets list.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AnomaliesPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PossibleAssetsList.cpp
)

add_executable(QorFindingsPageTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/FindingsPagesTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/FindingsScreens.cpp)
target_link_libraries(QorFindingsPageTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorFindingsPageTests PROPERTIES AUTOMOC ON)
qor_warnings(QorFindingsPageTests)
add_test(NAME QorFindingsPageTests COMMAND dbus-run-session -- $<TARGET_FILE:QorFindingsPageTests>)
set_tests_properties(QorFindingsPageTests PROPERTIES LABELS "shell;accounting;books" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
