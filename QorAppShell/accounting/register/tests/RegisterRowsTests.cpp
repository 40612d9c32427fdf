// The register's rows and what the page derives from them: search over amounts written several
// ways, duplicate marks, the status, menu and day filters, the sort and the page in use.

#include "guitesting/TestSupport.h"
#include "appcore/LedgerText.h"
#include "accounting/register/TransactionsFilters.h"

#include <base/HomeCurrency.h>
#include <base/TextOrder.h>

#include <QCollator>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

// Builds a plain charge on a Checking statement with no type and no category, so a test sets only
// the fields it is about. Without a date argument the row is undated.
LedgerTransaction txn(const std::string& id, const std::string& merchant, std::int64_t cents,
                      std::optional<std::string> date = std::nullopt) {
    LedgerTransaction t;
    t.id = id;
    t.merchant = merchant;
    t.cents = cents;
    t.date = std::move(date);
    t.account = "Checking";
    t.statement = true;
    return t;
}

TransactionCategory category(std::int64_t id, const std::string& name) { return {id, name, "", ""}; }

class RegisterRows : public ::testing::Test {
protected:
    // Runs before each test, so the amounts' texts, such as the $12.50 searched for below, do not
    // depend on a currency left by another test.
    void SetUp() override {
        app();
        HomeCurrency::setCachedCode(std::string("USD"));
    }
    static PackedTransactions made(const std::vector<LedgerTransaction>& txns) {
        return PackedTransactions(txns, pagesLocale());
    }
    // Turns the indexes the filter returns back into ids, in the order returned, so a comparison
    // checks the sort as well as which rows passed.
    static std::vector<QString> ids(const PackedTransactions& rows, const TransactionsFilters& filters) {
        std::vector<QString> out;
        for (int i : filters.filtered(rows)) out.push_back(QString::fromStdString(std::string(rows.id(i))));
        return out;
    }
};

TEST_F(RegisterRows, SearchFindsDescriptionsCategoriesAndAmountsWrittenSeveralWays) {
    LedgerTransaction lunch = txn("a", "Caf\u00e9 Z\u00fcrich", 1250);
    lunch.category = category(1, "Eating Out");
    const auto rows = made({lunch, txn("b", "Hardware store", 125000), txn("c", "", 7)});
    // The amounts 1250, 125000 and 7 read as 12.50, 1,250.00 and 0.07. A search may leave off the
    // last zero or the grouping comma, but a comma is no decimal point, so "12,50" finds nothing.
    // Blanks around the text are ignored, and a search of blanks alone keeps all three rows.
    const std::vector<std::pair<QString, std::vector<QString>>> cases = {
        {"12.5", {"a"}},     {"12.50", {"a"}},     {"$12.50", {"a"}}, {"  \t", {"a", "b", "c"}},
        {" 12.50\t", {"a"}}, {"CAF\u00c9", {"a"}}, {"eating", {"a"}}, {"1250.00", {"b"}},
        {"1,250", {"b"}},    {"0.07", {"c"}},      {"12,50", {}},     {"zzz", {}},
    };
    for (const auto& [search, expected] : cases) {
        TransactionsFilters filters;
        filters.search = search;
        EXPECT_EQ(ids(rows, filters), expected) << search.toStdString();
    }
}

// Rows a and b differ only in the case of their description. Each other row differs from a in just
// one thing, the sign, the account or the day, and that one thing must keep it out.
TEST_F(RegisterRows, DuplicatesShareDateSignedAmountCaselessDescriptionAndAccount) {
    LedgerTransaction refund = txn("refund", "Coffee", 450, "2024-03-05");
    refund.kind = K::refund;
    LedgerTransaction otherAccount = txn("other", "Coffee", 450, "2024-03-05");
    otherAccount.account = "Savings";
    const auto rows = made({txn("a", "Coffee", 450, "2024-03-05"), txn("b", "COFFEE", 450, "2024-03-05"), refund,
                            otherAccount, txn("c", "Coffee", 450, "2024-03-06")});
    std::vector<TransactionRow> shown;
    for (std::size_t i = 0; i < rows.size(); ++i) shown.push_back(TransactionRow::make(rows.transaction(i), "USD"));
    // Pointers are taken only after the rows are all made, since a growing vector could move them.
    std::vector<const TransactionRow*> page;
    for (const TransactionRow& row : shown) page.push_back(&row);
    EXPECT_EQ(duplicateIDs(page), (std::set<QString>{"a", "b"}));
    // The same pair on two pages: each page compares only its own rows.
    EXPECT_TRUE(duplicateIDs({&shown[0], &shown[2]}).empty());
}

TEST_F(RegisterRows, StatusAccountTypeCategoryAndDaysNarrowTheRows) {
    // This row has no category, yet the import number it gets below is enough to make it Done,
    // though no row here has that bank line.
    LedgerTransaction coveredInFile = txn("covered-in-file", "Card charge", 100, "2024-03-01");
    CoveredLine byLine;
    byLine.importID = 9;
    coveredInFile.covered = byLine;
    LedgerTransaction coveredMissing = txn("covered-missing", "Card charge", 100, "2024-03-02");
    // A covered line with no import number needs review even though it has a category, so the
    // category alone does not settle the status.
    coveredMissing.covered = CoveredLine{};
    coveredMissing.category = category(1, "Groceries");
    LedgerTransaction fee = txn("fee", "Monthly fee", 500, "2024-03-03");
    fee.type = CardTransaction::BankType::fee;
    fee.category = category(2, "Bank Fees");
    fee.account = "Savings";
    fee.statement = false;
    // With no day, this row passes while no usable bound is set and drops out as soon as either a
    // start or an end is given.
    LedgerTransaction undated = txn("undated", "No day", 100);
    const auto rows = made({coveredInFile, coveredMissing, fee, undated});

    struct Case {
        const char* name;
        TransactionsFilters filters;
        std::vector<QString> expected;
    };
    // Starts from filters that let every row through and sets just what the case names, so a
    // failure points at that one filter.
    auto with = [](auto set) {
        TransactionsFilters f;
        set(f);
        return f;
    };
    // Both bounds count as inside: a start and end of 2024-03-02 keep the row of that day. A bound
    // that is no day, such as "soon", narrows nothing, while a start after the end finds nothing.
    const std::vector<Case> cases = {
        {"all", {}, {"covered-in-file", "covered-missing", "fee", "undated"}},
        {"done", with([](auto& f) { f.status = "Done"; }), {"covered-in-file", "fee"}},
        {"needs review", with([](auto& f) { f.status = "Needs Review"; }), {"covered-missing", "undated"}},
        {"account", with([](auto& f) { f.account = "Savings"; }), {"fee"}},
        {"type", with([](auto& f) { f.type = "fee"; }), {"fee"}},
        {"category", with([](auto& f) { f.categoryName = "Groceries"; }), {"covered-missing"}},
        {"one day", with([](auto& f) { f.start = f.end = "2024-03-02"; }), {"covered-missing"}},
        {"from", with([](auto& f) { f.start = "2024-03-02"; }), {"covered-missing", "fee"}},
        {"to", with([](auto& f) { f.end = "2024-03-01"; }), {"covered-in-file"}},
        {"no day typed",
         with([](auto& f) { f.start = "soon"; }),
         {"covered-in-file", "covered-missing", "fee", "undated"}},
        {"reversed", with([](auto& f) { f.start = "2024-03-03", f.end = "2024-03-01"; }), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(rows, c.filters), c.expected) << c.name;
    EXPECT_TRUE(with([](auto& f) { f.start = "2024-03-03", f.end = "2024-03-01"; }).reversed());
    // Only two real days can be reversed; an end of "x" is no bound, so there is nothing to
    // compare the start with.
    EXPECT_FALSE(with([](auto& f) { f.start = "2024-03-03", f.end = "x"; }).reversed());
    // Savings is missing because its only row, the fee, is not a statement row. Its type is listed
    // all the same, and the account filter above still finds it.
    EXPECT_EQ(rows.facts().accounts, (std::vector<std::string>{"Checking"}));
    EXPECT_EQ(rows.facts().types, (std::vector<std::string>{"fee"}));
}

// The packed rows rank merchants and accounts in the order the pages' collator gives their folded
// texts, whatever the pages' locale.
TEST_F(RegisterRows, PackedRanksFollowThePagesCollator) {
    // The names put accents, case, sharp s, leading digits, punctuation, an emoji, a full-width
    // letter and an empty text side by side, where collation rules differ most easily.
    const std::vector<std::string> names{"\u00c5ngstr\u00f6m",
                                         "Zebra",
                                         "zebra",
                                         "\u00e9cole",
                                         "Ecole",
                                         "Stra\u00dfe",
                                         "STRASSE",
                                         "\u00d6l",
                                         "Ol",
                                         "10 Apples",
                                         "9 Pears",
                                         "\U0001F600 Smile",
                                         "\uff21 Wide",
                                         "a-b",
                                         "ab",
                                         ""};
    // The views point into the strings above, so that vector must stay unchanged while they are in
    // use.
    const std::vector<std::string_view> views(names.begin(), names.end());
    for (const char* locale : {"C", "en_US", "de_DE", "sv_SE", "fr_FR"}) {
        SCOPED_TRACE(locale);
        const QCollator collator{QLocale(QString::fromLatin1(locale))};
        std::vector<QCollatorSortKey> keys;
        for (const std::string& name : names)
            keys.push_back(collator.sortKey(QString::fromStdString(name).toCaseFolded()));
        // Takes the names unfolded, while the keys above are made from folded text. Zebra and
        // zebra must therefore come out with the same rank.
        const std::vector<std::uint32_t> ranks = foldedRanks(views, locale);
        for (std::size_t a = 0; a < names.size(); ++a)
            for (std::size_t b = 0; b < names.size(); ++b) {
                // Only the order of each pair is compared, not the rank numbers, so gaps between
                // ranks would do no harm. Equal keys must give equal ranks, or a sort would split
                // texts that count as the same.
                const int qt = keys[a].compare(keys[b]);
                EXPECT_EQ(qt < 0, ranks[a] < ranks[b]) << names[a] << " | " << names[b];
                EXPECT_EQ(qt == 0, ranks[a] == ranks[b]) << names[a] << " | " << names[b];
            }
    }
}

// The rows are listed so that each sort meets a tie, which shows whether tied rows keep the order
// they were made in.
TEST_F(RegisterRows, SortsAreStableBothWaysAndAmountsCompareSigned) {
    LedgerTransaction refund = txn("refund", "beta", 300, "2024-01-02");
    refund.kind = K::refund;
    const auto rows = made(
        {txn("a", "Alpha", 100, "2024-01-02"), refund, txn("c", "alpha", 200, "2024-01-01"), txn("d", "Gamma", 100)});
    TransactionsFilters filters;
    filters.sort = LedgerSort{"Description", true};
    EXPECT_EQ(ids(rows, filters), (std::vector<QString>{"a", "c", "refund", "d"}));
    // Descending is not the ascending list read backwards: Alpha and alpha tie, so a still comes
    // before c.
    filters.sort = LedgerSort{"Description", false};
    EXPECT_EQ(ids(rows, filters), (std::vector<QString>{"d", "refund", "a", "c"}));
    // Charges count as negative: -200, -100, -100, then the refund at 300. By the bare cents c
    // would come after a and d.
    filters.sort = LedgerSort{"Amount", true};
    EXPECT_EQ(ids(rows, filters), (std::vector<QString>{"c", "a", "d", "refund"}));
    // The undated row sorts before every day, and a and the refund, both of 2024-01-02, keep their
    // order.
    filters.sort = LedgerSort{"Date", true};
    EXPECT_EQ(ids(rows, filters), (std::vector<QString>{"d", "c", "a", "refund"}));
}

TEST_F(RegisterRows, RowTextsAndThePageInUse) {
    EXPECT_EQ(TransactionRow::dayText(std::nullopt), QStringLiteral("\u2014"));
    // A text that is no day in the stored form is shown as it stands instead of becoming the dash
    // of a missing day.
    EXPECT_EQ(TransactionRow::dayText(std::string("03/05/2024")), QStringLiteral("03/05/2024"));
    const TransactionRow empty = TransactionRow::make(txn("e", "", 100), "USD");
    EXPECT_EQ(empty.description, QStringLiteral("-"));
    // The dash for a missing description is for the eye only: the spoken label leaves that part
    // empty and so opens with the comma.
    EXPECT_TRUE(empty.spokenLabel().startsWith(QStringLiteral(", ")));
    EXPECT_TRUE(empty.amount.startsWith(u'-'));
    // The detail sheet's line: the day, then the account and the raw bank type capitalised.
    LedgerTransaction card = txn("p", "Kiosk", 100);
    card.account = "Girokonto";
    card.type = CardTransaction::BankType::pos;
    EXPECT_EQ(TransactionRow::detailLine(card), QStringLiteral("\u2014 \u00B7 Girokonto \u00B7 Pos"));
    // An empty account falls out together with its separator, whereas the missing day above kept
    // its place with a dash.
    card.account.clear();
    // There is no month 13, so the text is written unchanged.
    card.date = "2024-13-45";
    EXPECT_EQ(TransactionRow::detailLine(card), QStringLiteral("2024-13-45 \u00B7 Pos"));
    card.type.reset();
    EXPECT_EQ(TransactionRow::detailLine(card), QStringLiteral("2024-13-45"));
    // Each entry is the page asked for, the number of rows and the page used, counted from 0 with
    // 50 rows to a page. So 50 rows end on page 0 and 51 on page 1; asking for page 4 of 120 rows
    // gives page 2, the last, and no rows at all give page 0.
    const std::vector<std::array<int, 3>> pages = {{0, 0, 0},  {3, 0, 0},   {0, 50, 0}, {1, 50, 0},
                                                   {1, 51, 1}, {4, 120, 2}, {2, 250, 2}};
    for (const auto& [asked, count, used] : pages)
        EXPECT_EQ(TransactionsFilters::pageInUse(asked, count), used) << asked << " of " << count;
}

} // namespace
} // namespace qor::test
