# Model reading, second half: the card prompt and the conversion of its answers, cut-off answers,
# statements read in parts, the figure and date checks of prose, and the model manifest.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CardPrompt+Card.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardPrompt+Classify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardPrompt+CutReply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardPrompt+Items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardPrompt+Lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardPrompt+Schema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardPrompt+Statement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardReply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonCutPoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelManifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PeoplePrompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProseCheck+Dates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProseCheck+Figures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProseCheck+Repairs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProsePrompt+Prompts.cpp
)

qor_add_gtest(QorCardReadingTests LABELS reading
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/CardReplyTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CardPromptTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CardStatementTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ModelManifestTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ProseCheckTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/StorageTestSupport.cpp
  DEPS QorLibrary qor_test_support)
