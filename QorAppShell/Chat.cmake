# The chat and ask pages: the chat model with its answers written off the GUI thread, the answer
# view with its sources and citation cards, the chat pane, the ask page, the starter prompts, the
# reading line and the chat memory settings, with their tests over a real library.
target_sources(QorAppShell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ChatModel.cpp ${CMAKE_CURRENT_LIST_DIR}/AnswerView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SourceCards.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadingLine.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadEverythingButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConversationList.cpp ${CMAKE_CURRENT_LIST_DIR}/StarterPrompts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AskPage.cpp ${CMAKE_CURRENT_LIST_DIR}/ChatMemorySettings.cpp)
target_link_libraries(QorAppShell PRIVATE QorKeepAwake)

add_executable(QorChatPagesTests ${CMAKE_CURRENT_SOURCE_DIR}/guitesting/TestMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ChatModelTests.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/AnswerViewTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/AskPageTests.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/ChatMemorySettingsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ReadEverythingTests.cpp)
target_link_libraries(QorChatPagesTests PRIVATE QorAppShell qor_gui_testing Qt6::Test GTest::gtest GTest::gtest_main Threads::Threads)
set_target_properties(QorChatPagesTests PROPERTIES AUTOMOC ON)
qor_warnings(QorChatPagesTests)
add_test(NAME QorChatPagesTests COMMAND dbus-run-session -- $<TARGET_FILE:QorChatPagesTests>)
set_tests_properties(QorChatPagesTests PROPERTIES LABELS shell TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_MODELS=/nonexistent;TZ=Europe/Berlin;LANG=C.UTF-8;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/guitesting/lsan.supp")
