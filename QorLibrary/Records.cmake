# The record store's tables of the feature pages, with their tests.
target_sources(QorLibrary PRIVATE

)

qor_add_gtest(QorRecordStoreTests LABELS library
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/BellTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/NotebookTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TodoTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MailStoreTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ManualEventTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AgentRecipeTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TriggerSiteTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/WatchFolderTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/FixedAssetTests.cpp
  DEPS QorLibrary qor_library_testing QorPDFWriters qor_test_support)
