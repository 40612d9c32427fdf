# The import pipeline: the run loop and its stages, the pipeline settings and the store's rows of
# the stages.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+Pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Importer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Importer+Library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Importer+Pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Importer+People.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Importer+Pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Importer+SecondLook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Indexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Indexer+Checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Indexer+Chunks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Indexer+Pieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SampleLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SampleLibrary+Documents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsPipeline.cpp
)
# The samples are drawn by the sample PDF writer.
target_link_libraries(QorLibrary PUBLIC QorPDFWriters)

qor_add_gtest(QorImporterTests LABELS pipeline
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ImporterTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/IndexerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SampleLibraryTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/StorageTestSupport.cpp
  DEPS QorLibrary qor_test_support
  TIMEOUT 120)

