# The money and due-event store: event states and recurrence, categories, rules and budgets,
# bill payment matching, statement coverage, bank-line statuses and the cash flow statement.
target_sources(QorLibrary PRIVATE



)

qor_add_gtest(QorMoneyStoreTests LABELS library money
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/DayTextTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DueEventTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BankLineStatusTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BillPaymentTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CategoryTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CoveredBankLineTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CashFlowTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AccountJoinTests.cpp
  DEPS QorLibrary qor_library_testing QorPDFWriters qor_test_support)
