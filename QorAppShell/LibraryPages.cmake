# The library window's home page and its first-run card, the document exports and the tray icon's
# state, with their tests over a real library.
target_sources(QorAppShell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FirstRunCard.cpp ${CMAKE_CURRENT_LIST_DIR}/HomePage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuBarLabel.cpp
)

add_executable(QorLibraryPagesTests ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/HomePageTests.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/DocumentExportTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/WindowActionsTests.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/NotebookMenuTests.cpp)
target_link_libraries(QorLibraryPagesTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorLibraryPagesTests PROPERTIES AUTOMOC ON)
qor_warnings(QorLibraryPagesTests)
add_test(NAME QorLibraryPagesTests COMMAND dbus-run-session -- $<TARGET_FILE:QorLibraryPagesTests>)
set_tests_properties(QorLibraryPagesTests PROPERTIES LABELS shell TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/guitesting/lsan.supp")
