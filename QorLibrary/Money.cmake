# The money and due-event store: event states and recurrence, categories, rules and budgets,
# bill payment matching, statement coverage, bank-line statuses and the cash flow statement.
target_sources(QorLibrary PRIVATE

  ${CMAKE_CURRENT_LIST_DIR}/BookStore+AccountJoins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoneyStore+BankLineCategories.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoneyStore+BillPayments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoneyStore+BankLineCoverage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoneyStore+CashFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoneyStore+Categories.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoneyStore+DueEvents.cpp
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
