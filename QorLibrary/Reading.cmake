# Model reading: the model session, the page transcript and its line boxes, page texts, the page
# reader with its second look, and the text and token-budget helpers.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LibraryModels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LineBoxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelPageReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelPageReader+Library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelPageReader+Pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelPageReader+SecondLook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelSession.cpp

  ${CMAKE_CURRENT_LIST_DIR}/PageTranscript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProsePrompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReadingLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TokenBudget.cpp
)

qor_add_gtest(QorReadingTests LABELS reading
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/LineBoxesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ModelTextTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PageTranscriptTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ProsePromptTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TokenBudgetTests.cpp
  DEPS QorLibrary qor_library_testing)

# The model session and the page reader link the inference client and the page service's client.
target_link_libraries(QorLibrary PUBLIC QorInference QorPagesClient)

qor_add_gtest(QorModelReadingTests LABELS reading
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/LibraryModelsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ModelSessionTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ModelPageReaderTests.cpp

  DEPS QorLibrary qor_library_testing QorPDFWriters qor_test_models
  TIMEOUT 600
  PROCESSORS 4)
target_compile_definitions(QorModelReadingTests PRIVATE
  QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
  QOR_SCRIPTED_INFERENCE="$<TARGET_FILE:qor_scripted_inference>")
add_dependencies(QorModelReadingTests quorrel-inference quorrel-pages qor_scripted_inference test_models)
