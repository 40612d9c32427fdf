# The document and record stores: intake, chunks and full-text search, library rows, stored cards,
# people, the index write, edits, duplicates and recovery; with the pieces of the neighbouring
# stores they build on (journal entries, funding accounts, statement coverage).
target_sources(QorLibrary PRIVATE

  ${CMAKE_CURRENT_LIST_DIR}/DocumentStoreHooks.cpp

  ${CMAKE_CURRENT_LIST_DIR}/ImportIntake.cpp

  ${CMAKE_CURRENT_LIST_DIR}/LibrarySearch.cpp

)

qor_add_gtest(QorDocumentStoreTests LABELS library
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/ChunkerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ChunkStoreTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CoverageTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DocumentEditsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DuplicatesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/IndexWriteTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/IntakeTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/LibraryRowTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PeopleTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ReadingProgressTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/StoredCardTests.cpp
  DEPS QorLibrary qor_library_testing QorPDFWriters qor_test_support)
