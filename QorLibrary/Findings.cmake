# Findings over the ledger: merchant grouping, monthly charges and anomalies.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MerchantGrouping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecurringCharges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnomalyDetection.cpp)

qor_add_gtest(QorFindingsTests LABELS library books
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/RecurringChargesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AnomalyDetectionTests.cpp
  DEPS QorLibrary)
