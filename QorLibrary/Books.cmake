# The bookkeeping store: chart of accounts, journal, reports, bank files, posting, reconciliation,
# fixed assets and recurring entries.
target_sources(QorLibrary PRIVATE














)

qor_add_gtest(QorBooksTests LABELS library books
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/ChartAndJournalTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BookRecordsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BankCSVTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BankImportTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/FixedAssetBooksTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/FlaggedDocumentTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PostingTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ReconciliationTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/StatementPostingTests.cpp

    ${CMAKE_CURRENT_LIST_DIR}/tests/RecurringAndExportTests.cpp
  DEPS QorLibrary qor_library_testing)
