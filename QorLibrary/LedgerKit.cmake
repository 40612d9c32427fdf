# The ledger's row model: every document transaction and bank line as one row, with pairs,
# categories, links and classes.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LedgerTransaction.cpp)

qor_add_gtest(QorLedgerRowsTests LABELS library books
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/LedgerTransactionTests.cpp
  DEPS QorLibrary qor_library_testing)
