# Question answering and chat: answer records, the fixed answer texts and the answer prompt.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AnswerRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnswerText.cpp
)

qor_add_gtest(QorAnswerTests LABELS library answers
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/AnswerRecordsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AnswerTextTests.cpp
  DEPS QorLibrary qor_test_support)
