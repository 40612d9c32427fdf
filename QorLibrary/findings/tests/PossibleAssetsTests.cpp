#include "testing/FindingsRows.h"

#include <store/ImportStore.h>
#include <findings/PossibleAssets.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

using testing::categorized;
using testing::ofKind;
using testing::purchase;

LibraryRow vehicleTitle(std::int64_t id, std::string date) {
    LibraryRow row;
    row.id = id;
    row.name = "scan-" + std::to_string(id) + ".pdf";
    row.type = "vehicle_title";
    row.date = std::move(date);
    row.totalCents = 1800000;
    return row;
}

std::vector<LedgerPossibleAsset> candidates(const std::vector<LedgerTransaction>& rows,
                                            const std::vector<LibraryRow>& documents = {},
                                            const std::vector<FixedAsset>& assets = {},
                                            const std::set<std::string>& dismissed = {},
                                            const std::string& currency = "USD") {
    return possibleAssets(rows, documents, assets, dismissed, currency);
}

TEST(PossibleAssets, PurchasesFromTheThresholdOutsideTheNeverListedCategories) {
    struct Case {
        LedgerTransaction row;
        std::string currency;
        bool listed;
    };
    using Kind = CardTransaction::Kind;
    const LedgerTransaction laptop = purchase("1-0", "2025-03-01", "Computer Shop", 250000);
    const Case cases[] = {
        {laptop, "USD", true},
        {purchase("1-0", "2025-03-01", "Computer Shop", 249999), "USD", false},
        {purchase("1-0", "2025-03-01", "Computer Shop", 25000000), "JPY", true},
        {purchase("1-0", "2025-03-01", "Computer Shop", 24999999), "JPY", false},
        {categorized(laptop, 1, "Rent"), "USD", false},
        {categorized(laptop, 1, "PAYROLL"), "USD", false},
        {categorized(laptop, 1, "insurance"), "USD", false},
        {categorized(laptop, 1, "Transfer"), "USD", false},
        {categorized(laptop, 1, "Office"), "USD", true},
        {ofKind(laptop, Kind::bill), "USD", false},
        {ofKind(laptop, Kind::fee), "USD", false},
        {ofKind(laptop, Kind::payment), "USD", false},
        {ofKind(laptop, Kind::refund), "USD", false},
        {ofKind(laptop, Kind::deposit), "USD", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(candidates({c.row}, {}, {}, {}, c.currency).size(), c.listed ? 1u : 0u)
            << c.row.cents << " " << (c.row.category ? c.row.category->name : "") << " " << int(c.row.kind);
}

TEST(PossibleAssets, AReceiptMatchedByAStatementLineNamesThatLine) {
    LedgerTransaction receipt = purchase("4-0", "2025-03-01", "Computer Shop", 300000);
    receipt.documentID = 4;
    LedgerTransaction line = purchase("9-2", "2025-03-02", "COMPUTER SHOP 0815", 300000);
    line.statement = true;
    line.matchedDocument = 4;
    line.documentID = 9;
    const auto found = candidates({line, receipt});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (LedgerPossibleAsset{"4|2025-03-01|Computer Shop|300000", "Computer Shop", 300000, "2025-03-01",
                                             4, "9|2025-03-02|COMPUTER SHOP 0815|300000"}));

    LedgerTransaction bank = purchase("import-3", "2025-03-05", "Furniture Barn", 400000);
    bank.statement = true;
    bank.bank = true;
    bank.bankImport = BankImport{3, 1, "2025-03-05", "Furniture Barn", -400000, std::nullopt};
    const auto imported = candidates({bank});
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0].id, "import:3");
    EXPECT_EQ(imported[0].posted, "import:3");
}

TEST(PossibleAssets, VehicleTitlesNamesCurrenciesAndOrder) {
    LibraryRow named = vehicleTitle(11, "2025-03-01");
    named.title = "Title — Škoda Octavia";
    LibraryRow issued = vehicleTitle(12, "");
    issued.issuer = "Motor Vehicles Office";
    LibraryRow foreign = vehicleTitle(13, "not a day");
    foreign.currency = "EUR";
    LibraryRow other = vehicleTitle(14, "2025-03-01");
    other.type = "vehicle_registration";
    const std::vector<LedgerTransaction> rows = {purchase("1-0", "2025-03-01", "Computer Shop", 250000),
                                                 purchase("2-0", "2025-04-01", "Boat Dealer", 900000)};
    const auto found = candidates(rows, {named, issued, foreign, other});
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0].name, "scan-13.pdf");
    EXPECT_EQ(found[0].id, "doc:13"); // "not a day" sorts above digits
    EXPECT_EQ(found[0].cents, std::nullopt);
    EXPECT_EQ(found[1].name, "Boat Dealer");
    EXPECT_EQ(found[2].name, "Computer Shop"); // purchases before titles of the same day
    EXPECT_EQ(found[3].name, "Title — Škoda Octavia");
    EXPECT_EQ(found[3].cents, 1800000);
    EXPECT_EQ(found[4].name, "Motor Vehicles Office"); // undated last

    FixedAsset added;
    added.source = "doc:11";
    const auto left = candidates(rows, {named, issued}, {added}, {"asset|" + rows[1].storageKey(), "asset|x"});
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].name, "Computer Shop");
    EXPECT_EQ(left[1].id, "doc:12");
}

TEST(PossibleAssets, DocumentOfASourceKey) {
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"doc:42", 42},
        {"doc:", std::nullopt},
        {"doc:4x", std::nullopt},
        {"import:7", std::nullopt},
        {"12|2025-01-01|Shop|100", 12},
        {"0|2025-01-01|Shop|100", std::nullopt},
        {"-3|x", std::nullopt},
        {"77", 77},
        {"", std::nullopt},
    };
    for (const auto& [source, id] : cases) EXPECT_EQ(documentIDFromSource(source), id) << source;
}

} // namespace
} // namespace qor
