// The journal entry form as a value: amounts read from what the person typed, the first problem
// shown, when the entry may be saved and what the store receives.

#include "accounting/ledgerkit/LedgerEntryForm.h"

#include <base/HomeCurrency.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

// HomeCurrency keeps its cached code in static state, so it outlives a test. With USD set before
// each test, amounts here have two decimals, and 12.50 is 1250. Clearing the code afterwards keeps
// the KWD that one test sets from reaching the next.
class LedgerEntryFormTest : public ::testing::Test {
protected:
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }

    static LedgerEntryForm form(const QString& description, std::vector<LedgerEntryForm::Line> lines) {
        LedgerEntryForm f;
        f.description = description;
        f.lines = std::move(lines);
        return f;
    }
    static LedgerEntryForm::Line line(std::optional<std::int64_t> account, const QString& debit,
                                      const QString& credit) {
        LedgerEntryForm::Line l;
        l.account = account;
        l.debit = debit;
        l.credit = credit;
        return l;
    }
};

// Blank text is 0 and not unreadable, so the empty side of a line raises no problem, while a sign,
// parentheses or a stray letter give no value at all. When both separators occur, the last one is
// the decimal mark: 1,234.56 and 1.234,56 are both 123456.
TEST_F(LedgerEntryFormTest, AmountsReadAsTyped) {
    const std::vector<std::pair<QString, std::optional<std::int64_t>>> cases = {
        {QString(), 0},
        {QStringLiteral("   "), 0},
        {QStringLiteral("\t7 "), 700},
        {QStringLiteral("12.50"), 1250},
        {QStringLiteral("1,234.56"), 123456},
        {QStringLiteral("1.234,56"), 123456},
        {QStringLiteral("(5.00)"), std::nullopt},
        {QStringLiteral("-5"), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("12a"), std::nullopt},
    };
    for (const auto& [text, cents] : cases) EXPECT_EQ(ledgerCents(text), cents) << text.toStdString();

    // KWD has three decimals, so the same reader gives 1.5 as 1500: the result counts the home
    // currency's smallest unit, not hundredths.
    HomeCurrency::setCachedCode(std::string("KWD"));
    EXPECT_EQ(ledgerCents(QStringLiteral("1.5")), 1500);
}

TEST_F(LedgerEntryFormTest, AccountCodesAreFourAsciiDigits) {
    for (const char* good : {"1000", "0000", "9999"}) EXPECT_TRUE(isLedgerAccountCode(QString::fromUtf8(good)));
    // Length and characters both count: three or five characters fail, and so do a letter, a space
    // at either end and the escaped texts, which contain no ASCII at all.
    for (const char* bad : {"", "100", "10000", "10a0", " 100", "1000 ",
                            "\xEF\xBC\x91\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90", "\xD9\xA1\xD9\xA0\xD9\xA0\xD9\xA0"})
        EXPECT_FALSE(isLedgerAccountCode(QString::fromUtf8(bad))) << bad;
}

// problem() and isReady() are checked apart because no problem does not mean ready: a new form,
// blank lines or 100 against 60 show no message and still can't be saved.
TEST_F(LedgerEntryFormTest, FirstProblemAndReadiness) {
    const QString positive = QStringLiteral("Amounts are positive numbers, like 12.50.");
    const QString both = QStringLiteral("Each line takes a debit or a credit, not both.");
    const QString account = QStringLiteral("Pick an account for every line with an amount.");
    struct Case {
        const char* name;
        LedgerEntryForm form;
        std::optional<QString> problem;
        bool ready;
    };
    const std::vector<Case> cases = {
        {"new form", LedgerEntryForm(), std::nullopt, false},
        {"balanced", form("Rent", {line(1, "12.50", ""), line(2, "", "12.50")}), std::nullopt, true},
        {"negative debit", form("Rent", {line(1, "-5", ""), line(2, "", "5")}), positive, false},
        {"unreadable before both sides", form("Rent", {line(1, "5", "5"), line(2, "", "abc")}), positive, false},
        {"both sides", form("Rent", {line(1, "5", "5"), line(2, "", "5")}), both, false},
        {"both sides before no account", form("Rent", {line(std::nullopt, "5", ""), line(2, "5", "5")}), both, false},
        {"amount without account", form("Rent", {line(1, "5", ""), line(std::nullopt, "", "5")}), account, false},
        {"zeros are no problem", form("Rent", {line(1, "0", "0"), line(2, "", "")}), std::nullopt, false},
        {"description of spaces", form("  \t", {line(1, "5", ""), line(2, "", "5")}), std::nullopt, false},
        {"description of a line break only", form("\n", {line(1, "5", ""), line(2, "", "5")}), std::nullopt, true},
        {"unbalanced", form("Rent", {line(1, "100", ""), line(2, "", "60")}), std::nullopt, false},
        {"fourteen digits", form("Rent", {line(1, "12345678901234", ""), line(2, "", "5")}),
         QStringLiteral("Amounts have at most 13 digits before the decimal point."), false},
        {"thirteen digits", form("Rent", {line(1, "$9,999,999,999,999.99", ""), line(2, "", "9999999999999.99")}),
         std::nullopt, true},
        {"three decimals", form("Rent", {line(1, "12.345", ""), line(2, "", "12.345")}),
         QStringLiteral("Amounts have at most 2 decimals, like 12.50."), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.form.problem(), c.problem) << c.name;
        EXPECT_EQ(c.form.isReady(), c.ready) << c.name;
    }
}

TEST_F(LedgerEntryFormTest, TotalsAndPostedLines) {
    const LedgerEntryForm balanced = form("Rent", {line(1, "12.50", ""), line(2, "", "12.50")});
    EXPECT_EQ(balanced.debitTotal(), 1250);
    EXPECT_EQ(balanced.creditTotal(), 1250);
    EXPECT_EQ(balanced.journalLines(), (std::vector<JournalLine>{{1, 1250, 0}, {2, 0, 1250}}));

    const LedgerEntryForm noAccount = form("Rent", {line(1, "5", "-5"), line(std::nullopt, "", "5"), line(3, "0", "")});
    EXPECT_EQ(noAccount.debitTotal(), 500) << "a negative text adds nothing";
    EXPECT_EQ(noAccount.creditTotal(), 500) << "a line without account still counts";
    EXPECT_FALSE(noAccount.hasTwoCompleteLines());
    EXPECT_EQ(noAccount.journalLines(), (std::vector<JournalLine>{{1, 500, 0}}));

    // A line with both sides goes out with its debit alone. The form is not ready in that state,
    // as the cases above show.
    const LedgerEntryForm bothSides = form("Rent", {line(1, "5", "5"), line(2, "", "5")});
    EXPECT_EQ(bothSides.journalLines(), (std::vector<JournalLine>{{1, 500, 0}, {2, 0, 500}}));

    // Each amount is 9,000,000,000,000,000,000 cents and still fits in 64 bits; only their sum
    // passes the limit of about 9.22e18.
    const LedgerEntryForm huge = form("Rent", {line(1, "90000000000000000", ""), line(2, "90000000000000000", "")});
    EXPECT_EQ(huge.debitTotal(), 0) << "an overflowing sum counts as 0";
}

// A side of 0 becomes an empty text rather than 0.00, and amounts carry no grouping, so 125050 is
// 1250.50. Lines get ids that differ from one another.
TEST_F(LedgerEntryFormTest, TemplateLinesBecomePlainTexts) {
    const LedgerEntryForm f(QStringLiteral("Insurance"), {{4, 0, 300}, {7, 125050, 0}});
    ASSERT_EQ(f.lines.size(), 2u);
    EXPECT_EQ(f.description, QStringLiteral("Insurance"));
    EXPECT_EQ(f.lines[0].account, 4);
    EXPECT_EQ(f.lines[0].debit, QString());
    EXPECT_EQ(f.lines[0].credit, QStringLiteral("3.00"));
    EXPECT_EQ(f.lines[1].debit, QStringLiteral("1250.50"));
    EXPECT_NE(f.lines[0].id, f.lines[1].id);
    // A template without lines stays without them, whereas a form made from nothing starts with
    // two lines to fill in.
    EXPECT_TRUE(LedgerEntryForm(QString(), {}).lines.empty());
    EXPECT_EQ(LedgerEntryForm().lines.size(), 2u);
}

} // namespace
} // namespace qor
