# The record store's tables of the feature pages, with their tests.
qor_add_gtest(QorRecordStoreTests LABELS library
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/StorageTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DocumentStoreTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BellTests.cpp
  DEPS QorLibrary QorPDFWriters qor_test_support)
