# Findings over the ledger: merchant grouping, monthly charges, anomalies and possible assets.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MerchantGrouping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecurringCharges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnomalyDetection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PossibleAssets.cpp)

qor_add_gtest(QorFindingsTests LABELS library books
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/RecurringChargesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AnomalyDetectionTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PossibleAssetsTests.cpp
  DEPS QorLibrary qor_library_testing)
