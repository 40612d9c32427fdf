# Document cards, their checks, exports and the home currency.
find_package(ICU REQUIRED COMPONENTS uc i18n)
target_sources(QorLibrary PRIVATE

)
target_link_libraries(QorLibrary PUBLIC ICU::uc ICU::i18n nlohmann_json::nlohmann_json)

