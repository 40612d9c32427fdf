# The bookkeeping store: chart of accounts, journal, reports, bank files, posting, reconciliation,
# fixed assets and recurring entries.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BankCSV.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+Accounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+BankLines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+BookRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+FixedAssets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+FlaggedDocuments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+Journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+LedgerHistory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+JournalExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+LedgerReports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+Posting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+Reconciliation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportStore+Recurring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerAccount.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedgerReports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecurringEntry.cpp)

qor_add_gtest(QorBooksTests LABELS library books
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/StorageTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BooksTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ChartAndJournalTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BookRecordsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BankCSVTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BankImportTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/FixedAssetBooksTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/FlaggedDocumentTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PostingTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ReconciliationTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/StatementPostingTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DocumentStoreTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/RecurringAndExportTests.cpp
  DEPS QorLibrary)
