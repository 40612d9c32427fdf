# The import pipeline: the run loop and its stages, the pipeline settings and the store's rows of
# the stages.
target_sources(QorLibrary PRIVATE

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
# The samples are drawn by the sample PDF writer; a run keeps the machine awake.
target_link_libraries(QorLibrary PUBLIC QorPDFWriters PRIVATE QorKeepAwake)

qor_add_gtest(QorImporterTests LABELS pipeline
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ImporterTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/IndexerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SampleLibraryTests.cpp

  DEPS QorLibrary qor_library_testing qor_test_support PkgConfig::QOR_KEEP_AWAKE_SYSTEMD
  TIMEOUT 120)

# Whole imports through the real page and inference services with the tiny models.
qor_add_gtest(QorImporterChainTests LABELS pipeline
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ImporterChainTests.cpp

  DEPS QorLibrary qor_library_testing QorPDFWriters qor_test_models
  TIMEOUT 600
  PROCESSORS 4)
target_compile_definitions(QorImporterChainTests PRIVATE
  QOR_SERVICE_PROGRAMS="$<TARGET_FILE_DIR:quorrel-inference>"
  QOR_SCRIPTED_INFERENCE="$<TARGET_FILE:qor_scripted_inference>")
add_dependencies(QorImporterChainTests quorrel-inference quorrel-pages qor_scripted_inference test_models)
# The heavy cases of the suite are labelled slow.
set(slow_props "${CMAKE_CURRENT_BINARY_DIR}/QorImporterChainTests_slow.cmake")
file(WRITE "${slow_props}" "foreach(t IN LISTS QorImporterChainTests_TESTS)\n  if(t MATCHES \"^ImporterChainSlow\\\\.\")\n    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"pipeline;slow\")\n  endif()\nendforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${slow_props}")
