# Bank and card files brought into the books: the file's text and digest, the column guesses,
# the register's labels and the run summaries.
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BankColumnGuess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BankFile.cpp

  ${CMAKE_CURRENT_LIST_DIR}/PostingSummary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransactionLabels.cpp)

qor_add_gtest(QorBankFileTests LABELS library books
  SOURCES

    ${CMAKE_CURRENT_LIST_DIR}/tests/BankFileTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BankColumnGuessTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TransactionLabelsTests.cpp
  DEPS QorLibrary qor_library_testing)
