# Model reading: the model session, the page transcript and its line boxes, page texts, the page
# reader with its second look, and the text and token-budget helpers.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LineBoxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageTranscript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProsePrompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TokenBudget.cpp
)

qor_add_gtest(QorReadingTests LABELS reading
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/LineBoxesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ModelTextTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PageTranscriptTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ProsePromptTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TokenBudgetTests.cpp
  DEPS QorLibrary)
