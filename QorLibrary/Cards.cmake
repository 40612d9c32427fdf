# Document cards, their checks, exports and the home currency.
find_package(ICU REQUIRED COMPONENTS uc i18n)
target_sources(QorLibrary PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BillCards.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardChecks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardCSV.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardMetadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardColumns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentCard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileNamer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FigureCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FigureCheck+Amounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FigureCheck+Items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FigureCheck+Page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FigureCheck+Repairs.cpp

  ${CMAKE_CURRENT_LIST_DIR}/HomeCurrencyStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProseCheck.cpp

  ${CMAKE_CURRENT_LIST_DIR}/Spending.cpp
)
target_link_libraries(QorLibrary PUBLIC ICU::uc ICU::i18n nlohmann_json::nlohmann_json)

qor_add_gtest(QorCardsTests LABELS cards
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/CardChecksTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CardDatesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CardExportsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CardStoreTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DocumentCardTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/FigureCheckTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/HomeCurrencyTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PrintedAmountsTests.cpp

  DEPS QorLibrary qor_library_testing qor_test_support)
