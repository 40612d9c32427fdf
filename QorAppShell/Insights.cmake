# The model-written insights on the books: the facts of a period, the shared cache of notes and
# the card that shows them.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/InsightCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerInsightFacts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerInsightsCard.cpp)

# The notes are made through the scripted inference service over the real connection.
add_executable(QorInsightsTests
  ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LedgerInsightFactsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/InsightCacheTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LedgerInsightsCardTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/InsightsScreens.cpp)
target_link_libraries(QorInsightsTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorInsightsTests PROPERTIES AUTOMOC ON)
target_compile_definitions(QorInsightsTests PRIVATE QOR_SCRIPTED_INFERENCE="$<TARGET_FILE:qor_scripted_inference>")
add_dependencies(QorInsightsTests qor_scripted_inference)
qor_warnings(QorInsightsTests)
add_test(NAME QorInsightsTests COMMAND dbus-run-session -- $<TARGET_FILE:QorInsightsTests>)
set_tests_properties(QorInsightsTests PROPERTIES LABELS "shell;accounting;insights" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/guitesting/lsan.supp")
