// The facts of a pair side by side: rows only for labels either side has, what counts as a
// difference, the statement's "ending" digits and the home currency; and the pair's short texts.
#include "duplicates/DuplicateFacts.h"

#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

// Amounts are formatted in the home currency, so each test starts with USD set. The cached code is
// shared beyond the fixture, and TearDown clears it to keep it from reaching other tests.
class DuplicateFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        HomeCurrency::setCachedCode("USD");
    }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }

    // The fixed default time gives two rows the same Added value unless a test changes one of
    // them.
    static LibraryRow row(const std::string& name, double addedAt = 1772700000) {
        LibraryRow r;
        r.name = name;
        r.addedAt = addedAt;
        return r;
    }
    // A missing reference and an empty one are different inputs here, which is why both arguments
    // are optional. The statement is created first, as the account number is stored inside it.
    static DocumentCard statement(std::optional<std::string> reference, std::optional<std::string> account) {
        DocumentCard card;
        card.reference = std::move(reference);
        card.statement = CardStatement{};
        card.statement->accountNumber = std::move(account);
        return card;
    }
    static std::vector<QString> labels(const std::vector<DuplicateFact>& facts) {
        std::vector<QString> out;
        for (const DuplicateFact& f : facts) out.push_back(f.label);
        return out;
    }
    // The pointer leads into the vector passed in and is good until that vector is assigned again;
    // null means there is no such row.
    static const DuplicateFact* fact(const std::vector<DuplicateFact>& facts, const char* label) {
        for (const DuplicateFact& f : facts)
            if (f.label == QLatin1String(label)) return &f;
        return nullptr;
    }
};

TEST_F(DuplicateFactsTest, RowsForWhatEitherSideHasAndOnlyComparedOnesDiffer) {
    LibraryRow a = row("a.pdf"), b = row("b.pdf");
    // Two bare rows have nothing but their times, which are equal, so a single fact comes out and
    // is spoken as one value for both.
    auto facts = duplicateFacts(a, std::nullopt, b, std::nullopt);
    EXPECT_EQ(labels(facts), std::vector<QString>{QStringLiteral("Added")}); // never empty
    EXPECT_EQ(facts[0].existing, facts[0].newValue);
    EXPECT_EQ(duplicateFactsHeading(facts), QStringLiteral("Nothing differs in what was read"));
    EXPECT_EQ(duplicateFactSpoken(facts[0]), QStringLiteral("Added: ") + facts[0].newValue + QStringLiteral(", both"));

    // The type is equal, the issuer is on one side only, the dates agree and the page counts
    // don't. Together they cover a row that is listed without differing, one with a missing side
    // and one with two unlike values.
    a.type = b.type = "card_statement";
    a.issuer = "Chase";
    a.date = "2026-03-05";
    b.date = "2026-03-05";
    a.pages = 1;
    b.pages = 2;
    // Three days in seconds, enough for the two Added texts to differ.
    b.addedAt = a.addedAt + 3 * 86400;
    facts = duplicateFacts(a, std::nullopt, b, std::nullopt);
    EXPECT_EQ(labels(facts), (std::vector<QString>{"Type", "From", "Date", "Pages", "Added"}));
    EXPECT_EQ(fact(facts, "From")->existing, missingValue);
    EXPECT_TRUE(fact(facts, "From")->differs());
    EXPECT_FALSE(fact(facts, "Date")->differs());
    EXPECT_EQ(fact(facts, "Pages")->newValue, QStringLiteral("1 page"));
    EXPECT_EQ(fact(facts, "Pages")->existing, QStringLiteral("2 pages"));
    const DuplicateFact* added = fact(facts, "Added");
    EXPECT_NE(added->newValue, added->existing);
    EXPECT_FALSE(added->differs()); // other days of adding never make the pair differ
    EXPECT_EQ(duplicateFactSpoken(*added),
              QStringLiteral("Added: new ") + added->newValue + QStringLiteral(", existing ") + added->existing);
    EXPECT_EQ(duplicateFactSpoken(*fact(facts, "From")), QStringLiteral("From differs: new Chase, existing \u2014"));
    // From and Pages are enough for this heading; the differing Added row wouldn't be.
    EXPECT_EQ(duplicateFactsHeading(facts), QStringLiteral("What's different"));
}

// The reference comes first, and the account is consulted only when there is none. An empty
// reference still counts as present, so it gives the missing value and not ending 1234. Only
// digits of the account count: x-12 has two, too few for an ending.
TEST_F(DuplicateFactsTest, TheNumberIsTheReferenceElseTheAccountsLastFourDigits) {
    const struct {
        const char* name;
        std::optional<DocumentCard> card;
        QString number;
    } cases[] = {
        {"no card", std::nullopt, missingValue},
        {"a reference", statement("INV-7", "xxxx-1234"), QStringLiteral("INV-7")},
        {"an empty reference wins over the account", statement("", "xxxx-1234"), missingValue},
        {"the account's last four", statement(std::nullopt, "xxxx-xxxx-9876"), QStringLiteral("ending 9876")},
        {"fewer than four digits", statement(std::nullopt, "x-12"), missingValue},
    };
    // The values come in a fixed order, with the number at index 2; the next test reads the date
    // at 3 and the total at 5.
    for (const auto& c : cases) EXPECT_EQ(duplicateFactValues(row("a.pdf"), c.card)[2], c.number) << c.name;
}

TEST_F(DuplicateFactsTest, DaysAndAmountsAreShownAsTheTablesShowThem) {
    LibraryRow home = row("a.pdf"), foreign = row("b.pdf");
    // Both rows hold 250000 cents, and only one names EUR, so equal texts show that the row's own
    // currency doesn't change how its total is written.
    home.totalCents = foreign.totalCents = 250000;
    foreign.currency = "EUR";
    home.date = "2026-03-05";
    foreign.date = "March 2026"; // not a day: shown and compared as stored
    const auto a = duplicateFactValues(home, std::nullopt), b = duplicateFactValues(foreign, std::nullopt);
    EXPECT_EQ(a[5], b[5]); // both in the home currency
    EXPECT_TRUE(a[5].contains(QLatin1Char('$'))) << a[5].toStdString();
    // The exact form of the day is left open: it must no longer be the stored text but must still
    // contain the year.
    EXPECT_NE(a[3], QStringLiteral("2026-03-05"));
    EXPECT_TRUE(a[3].contains(QStringLiteral("2026")));
    EXPECT_EQ(b[3], QStringLiteral("March 2026"));
    EXPECT_EQ(a[4], missingValue);
}

// A reason is trimmed, loses a leading lower-case "the " and ends before its bracketed details:
// "the same statement (issuer, date, total, transactions)" becomes "same statement". Trimming has
// to come first, or the blanks before "the text" would hide the prefix.
TEST_F(DuplicateFactsTest, ShortReasonsAndSummaries) {
    const std::pair<const char*, const char*> reasons[] = {
        {"the same statement (issuer, date, total, transactions)", "same statement"},
        {"a scan of the same document (date, amount, pages and words)", "a scan of the same document"},
        {"the same email and attachment", "same email and attachment"},
        {"", ""},
        {" \tthe text\t ", "the text"}, // only a leading "the " goes
        {"(only brackets)", "only brackets)"},
        {"The same text", "The same text"},
    };
    for (const auto& [reason, shortened] : reasons)
        EXPECT_EQ(shortDuplicateReason(QString::fromUtf8(reason)), QString::fromUtf8(shortened)) << reason;

    LibraryRow r = row("scan 01.pdf");
    const QString dot = QStringLiteral(" \u00B7 ");
    EXPECT_EQ(duplicateSummary(r, dot), QStringLiteral("scan 01.pdf"));
    // An empty issuer counts as none, so the file name stays.
    r.issuer = "";
    EXPECT_EQ(duplicateSummary(r, dot), QStringLiteral("scan 01.pdf"));
    r.issuer = "Corner Market";
    r.type = "receipt";
    r.totalCents = 775;
    // With an issuer the file name gives way to issuer, type and total, joined by the caller's
    // separator. The amount is taken from duplicateFactValues, so summary and table must write 775
    // cents alike.
    EXPECT_EQ(duplicateSummary(r, QStringLiteral(", ")),
              QStringLiteral("Corner Market, Receipt, ") + duplicateFactValues(r, std::nullopt)[5]);
}

} // namespace
} // namespace qor
