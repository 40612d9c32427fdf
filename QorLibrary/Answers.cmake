# Question answering and chat: answer records and texts, follow-up questions, the chat store,
# the asker's ways of answering and the chat agent.
target_sources(QorLibrary PRIVATE

  ${CMAKE_CURRENT_LIST_DIR}/AnswerText+Spending.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnswerText+Totals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnswerText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Asker+Ask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Asker+Budget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Asker+Compose.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Asker+Generation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Asker+Reading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Asker+Within.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Asker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatAgent+Checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatAgent+Ledger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatAgent+Loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatAgent+Text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatAgent+Tools.cpp

  ${CMAKE_CURRENT_LIST_DIR}/CitationQuote.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FollowUp.cpp

  ${CMAKE_CURRENT_LIST_DIR}/Reading.cpp
)

qor_add_gtest(QorAnswerTests LABELS library answers
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/AnswerGenerationTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AnswerRecordsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AnswerTextTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AskerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ChatAgentTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ChatStoreTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/QuestionFlowTests.cpp
  DEPS QorLibrary qor_library_testing QorPDFWriters qor_test_support)

# Answers over the inference service: the tiny models, and the scripted service over the real connection.
qor_add_gtest(QorAnswerChainTests LABELS library answers
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/AnswerChainTests.cpp
  DEPS QorLibrary qor_library_testing QorPDFWriters qor_test_support qor_test_models
  TIMEOUT 600
  PROCESSORS 2)
target_compile_definitions(QorAnswerChainTests PRIVATE
  QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
  QOR_SCRIPTED_INFERENCE="$<TARGET_FILE:qor_scripted_inference>")
add_dependencies(QorAnswerChainTests quorrel-inference qor_scripted_inference test_models)
