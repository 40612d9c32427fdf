# Findings over the ledger: merchant grouping and monthly charges.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MerchantGrouping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecurringCharges.cpp)


qor_add_gtest(QorFindingsTests LABELS library books
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/RecurringChargesTests.cpp
  DEPS QorLibrary)
