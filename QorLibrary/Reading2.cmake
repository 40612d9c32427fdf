# Model reading, second half: the card prompt and the conversion of its answers, cut-off answers,
# statements read in parts, the figure and date checks of prose, the prose writer, and the model manifest.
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
  ${CMAKE_CURRENT_LIST_DIR}/PeoplePrompt+Reply.cpp

  ${CMAKE_CURRENT_LIST_DIR}/ProsePrompt+Prompts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProsePrompt+Requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProseWriter.cpp
)

qor_add_gtest(QorCardReadingTests LABELS reading
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/CardReplyTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CardPromptTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CardStatementTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ModelManifestTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PeopleReadingTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ProseCheckTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ProseRequestTests.cpp

  DEPS QorLibrary qor_library_testing qor_test_support)

# The writers on the scripted service (exact requests) and on the real service with the tiny models.
qor_add_gtest(QorReadingChainTests LABELS reading
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ProseWriterTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ReadingChainTests.cpp
  DEPS QorLibrary qor_library_testing QorPDFWriters qor_test_models
  TIMEOUT 600
  PROCESSORS 4)
target_compile_definitions(QorReadingChainTests PRIVATE
  QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
  QOR_SCRIPTED_INFERENCE="$<TARGET_FILE:qor_scripted_inference>")
add_dependencies(QorReadingChainTests quorrel-inference qor_scripted_inference test_models)
