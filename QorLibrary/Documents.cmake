# The document and record stores: intake, chunks and full-text search, library rows, stored cards,
# people, the index write, edits, duplicates and recovery; with the pieces of the neighbouring
# stores they build on (journal entries, funding accounts, statement coverage).
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Chunker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextOrder.cpp
)

qor_add_gtest(QorDocumentStoreTests LABELS library
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ChunkerTests.cpp
  DEPS QorLibrary QorPDFWriters qor_test_support)
