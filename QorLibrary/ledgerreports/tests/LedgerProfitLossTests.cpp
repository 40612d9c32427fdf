// The category profit and loss of the register's rows: which rows land on which line with which
// sign, the pairing of card payments with the bank's payment lines, the line order, the CSV rows
// and sums that would leave 64 bits.

#include <base/HomeCurrency.h>
#include <base/PlainError.h>
#include <ledgerreports/LedgerProfitLoss.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace qor::test {
namespace {

using K = CardTransaction::Kind;
using T = CardTransaction::BankType;

// The constructor lets a table row name just an id, an amount and a kind. What is left out gives
// an uncategorised card line on 10 March 2025, a day inside the span march() reports on, so a case
// spells out only what it is about.
struct Row {
    Row(std::string i, std::int64_t c, K k, std::optional<std::string> cat = std::nullopt, std::string d = "2025-03-10",
        std::string m = "Caf\u00e9 Z\u00fcrich", bool b = false)
        : id(std::move(i)), cents(c), kind(k), category(std::move(cat)), date(std::move(d)), merchant(std::move(m)),
          bank(b) {}
    std::string id;
    std::int64_t cents;
    K kind;
    std::optional<std::string> category;
    std::string date;
    std::string merchant;
    bool bank; // a bank account's line rather than a card's
};

// Bank type, statement flag, matched document, paid date and import record keep their defaults
// here; a test that needs one sets it on the returned copy.
LedgerTransaction txn(const Row& row) {
    LedgerTransaction t;
    t.id = row.id;
    t.cents = row.cents;
    t.kind = row.kind;
    t.date = row.date;
    t.merchant = row.merchant;
    t.bank = row.bank;
    // Rows from this helper share one account. Pairing needs two different accounts, so the bank's
    // payment lines below must replace this name to be paired at all.
    t.account = "Visa \u2022\u20224242";
    t.documentName = "Statement M\u00e4rz.pdf";
    if (row.category) t.category = TransactionCategory{1, *row.category, "", ""};
    return t;
}

using Lines = std::vector<std::pair<std::string, std::int64_t>>;
using Rows = std::vector<std::vector<std::string>>;

// Keeps the section's own order, so comparing the pairs checks the sorting as well as the names
// and sums.
Lines lines(const std::vector<LedgerProfitLoss::Line>& section) {
    Lines out;
    for (const LedgerProfitLoss::Line& line : section) out.emplace_back(line.name, line.cents);
    return out;
}

std::vector<std::string> ids(const LedgerProfitLoss::Line& line) {
    std::vector<std::string> out;
    for (const LedgerTransaction& t : line.transactions) out.push_back(t.id);
    return out;
}

class ProfitLoss : public ::testing::Test {
protected:
    // Amount texts in csvRows() depend on this shared code. One test switches it to KWD, and
    // setting it before each test keeps that from reaching the next.
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
    static LedgerProfitLoss march(const std::vector<LedgerTransaction>& rows) {
        return LedgerProfitLoss(rows, "2025-03-01", "2025-03-31");
    }
};

TEST_F(ProfitLoss, EachRowLandsOnItsLineWithItsSign) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        Lines revenue;
        Lines expenses;
    };
    // Amounts are positive cents, and the kind and category decide the side and sign: 8000 bought
    // less 1500 refunded is 6500, and the refund alone gives -1500. Uncategorised 1000 and 250
    // join as 1250 of revenue while the 999 payment is dropped; fee 300 and bill 1200 make 1500 of
    // spending without the 5000 payment. The date bounds keep 10 and 100 of the four amounts, so
    // 110.
    const std::vector<Case> cases = {
        {"a refund lowers its category's spending",
         {{"a", 8000, K::purchase, "Groceries"}, {"b", 1500, K::refund, "Groceries"}},
         {},
         {{"Groceries", 6500}}},
        {"a refund alone makes its category negative",
         {{"a", 1500, K::refund, "Groceries"}},
         {},
         {{"Groceries", -1500}}},
        {"transfer in any letter case is left out",
         {{"a", 100, K::deposit, "Transfer"}, {"b", 200, K::purchase, "TRANSFER"}, {"c", 300, K::purchase, "transfer"}},
         {},
         {}},
        {"income in any letter case is revenue under its own spelling",
         {{"a", 100000, K::deposit, "Income"}, {"b", 2500, K::deposit, "INCOME"}, {"c", 700, K::deposit, "income"}},
         {{"Income", 100000}, {"INCOME", 2500}, {"income", 700}},
         {}},
        {"a category merely containing transfer is spending",
         {{"a", 400, K::purchase, "Transfers abroad"}},
         {},
         {{"Transfers abroad", 400}}},
        {"uncategorised deposits and refunds are revenue, other credits are not",
         {{"a", 1000, K::deposit}, {"b", 250, K::refund}, {"c", 999, K::payment}},
         {{"Uncategorized", 1250}},
         {}},
        {"an uncategorised payment is no spending, other uncategorised debits are",
         {{"a", 5000, K::payment, std::nullopt, "2025-03-02", "Bank of \u00c5land", true},
          {"b", 300, K::fee},
          {"c", 1200, K::bill}},
         {},
         {{"Uncategorized", 1500}}},
        {"days outside the span are left out, both bounds included",
         {{"a", 1, K::purchase, "Fees", "2025-02-28"},
          {"b", 10, K::purchase, "Fees", "2025-03-01"},
          {"c", 100, K::purchase, "Fees", "2025-03-31"},
          {"d", 1000, K::purchase, "Fees", "2025-04-01"}},
         {},
         {{"Fees", 110}}},
    };
    for (const Case& c : cases) {
        std::vector<LedgerTransaction> rows;
        for (const Row& row : c.rows) rows.push_back(txn(row));
        const LedgerProfitLoss report = march(rows);
        EXPECT_EQ(lines(report.revenue), c.revenue) << c.what;
        EXPECT_EQ(lines(report.expenses), c.expenses) << c.what;
    }
}

TEST_F(ProfitLoss, BankTypeSideAndMatchedStatementLinesDecideWhatCounts) {
    // A card payment seen from the bank is money out; the bank type outranks the kind.
    LedgerTransaction rentFromBank = txn({"rent", 45000, K::payment, "Miete"});
    rentFromBank.bank = true;
    LedgerTransaction withdrawal = txn({"atm", 6000, K::deposit, "Cash"});
    withdrawal.type = T::atm;
    LedgerTransaction interest = txn({"interest", 12, K::purchase});
    // Uncategorised and typed as interest, this row shows up on neither side: not as spending,
    // which its purchase kind alone would make it, and not as revenue.
    interest.type = T::interest;
    interest.bank = true;
    // A statement line that a receipt already counts is counted once, through the receipt.
    LedgerTransaction matchedCharge = txn({"matched", 999, K::purchase, "Groceries"});
    matchedCharge.statement = true;
    matchedCharge.matchedDocument = 7;
    LedgerTransaction matchedIncome = txn({"matched-income", 5000, K::deposit, "Income"});
    matchedIncome.statement = true;
    matchedIncome.matchedDocument = 8;
    LedgerTransaction receiptCharge = txn({"receipt", 999, K::purchase, "Groceries"});
    // A matched document alone doesn't drop a row. Only statement lines are dropped for it, so
    // this receipt still counts.
    receiptCharge.matchedDocument = 9;

    const LedgerProfitLoss report =
        march({rentFromBank, withdrawal, interest, matchedCharge, matchedIncome, receiptCharge});
    EXPECT_EQ(lines(report.revenue), Lines{});
    EXPECT_EQ(lines(report.expenses), (Lines{{"Miete", 45000}, {"Cash", 6000}, {"Groceries", 999}}));
    EXPECT_EQ(ids(report.expenses[2]), std::vector<std::string>{"receipt"});
}

TEST_F(ProfitLoss, PaidDateDecidesTheDayAndRowsWithoutADayAreLeftOut) {
    // Dated in February and paid on 5 March, this bill belongs to March. The next one is the
    // reverse, dated 20 March but paid on 2 April, and drops out.
    LedgerTransaction paidInside = txn({"paid-inside", 100, K::bill, "Utilities", "2025-02-20"});
    paidInside.paidDate = "2025-03-05";
    LedgerTransaction paidOutside = txn({"paid-outside", 1000, K::bill, "Utilities", "2025-03-20"});
    paidOutside.paidDate = "2025-04-02";
    LedgerTransaction undated = txn({"undated", 10000, K::bill, "Utilities"});
    undated.date.reset();
    const LedgerProfitLoss report = march({paidInside, paidOutside, undated});
    // An assertion that stops the test, because the next line indexes the first expense line.
    ASSERT_EQ(lines(report.expenses), (Lines{{"Utilities", 100}}));
    EXPECT_EQ(ids(report.expenses[0]), std::vector<std::string>{"paid-inside"});
}

TEST_F(ProfitLoss, ACardPaymentCreditPairsWithABankPaymentWithinFourDays) {
    // The card statement's "payment received" credit, as an imported line, against the bank's
    // statement line that paid the card.
    const auto credit = [](const std::string& id, const std::string& date) {
        LedgerTransaction t = txn({id, 52000, K::deposit, std::nullopt, date, "AUTOPAY PAYMENT - THANK YOU"});
        // The import record is what makes the credit eligible; the same row without it is treated
        // as typed in and stays unpaired, as the end of the test shows.
        t.bankImport = BankImport{1, 2, date, t.merchant, 52000, std::nullopt};
        return t;
    };
    // Matches the credit's 52000 cents and comes as a bank's statement line. The account is a
    // parameter so that one case can put both sides on the card's own account.
    const auto bankPayment = [](const std::string& date, const std::string& account) {
        LedgerTransaction t = txn({"paid-" + date, 52000, K::payment, std::nullopt, date, "Kreditkarte Zahlung"});
        t.statement = true;
        t.bank = true;
        t.account = account;
        return t;
    };
    struct Case {
        const char* what;
        std::vector<LedgerTransaction> rows;
        std::int64_t uncategorizedRevenue;
    };
    // The days between are counted both ways: 10 to 14 March is four and pairs, 5 to 10 March is
    // five and doesn't, and 26 February to 2 March 2025 is four. That last payment lies before the
    // report's span, so pairs are sought among the rows given, not just those in March. One
    // payment covers one credit, so the second of two leaves 52000. In the last case c1 takes 13
    // March; had it taken 9 March, c2 on 6 March would be seven days from what is left.
    const std::vector<Case> cases = {
        {"three days earlier", {bankPayment("2025-03-07", "Girokonto"), credit("c", "2025-03-10")}, 0},
        {"exactly four days later", {credit("c", "2025-03-10"), bankPayment("2025-03-14", "Girokonto")}, 0},
        {"four days across a month", {bankPayment("2025-02-26", "Girokonto"), credit("c", "2025-03-02")}, 0},
        {"five days apart", {bankPayment("2025-03-05", "Girokonto"), credit("c", "2025-03-10")}, 52000},
        {"on the same account", {bankPayment("2025-03-09", "Visa \u2022\u20224242"), credit("c", "2025-03-10")}, 52000},
        {"two credits, one payment",
         {bankPayment("2025-03-09", "Girokonto"), credit("c1", "2025-03-10"), credit("c2", "2025-03-11")},
         52000},
        {"a payment without a readable day",
         {bankPayment("09.03.2025", "Girokonto"), credit("c", "2025-03-10")},
         52000},
        // The first credit takes the first payment listed within the days, not the nearest one,
        // which leaves the nearer one to the second credit.
        {"the first payment listed",
         {bankPayment("2025-03-13", "Girokonto"), bankPayment("2025-03-09", "Girokonto"), credit("c1", "2025-03-10"),
          credit("c2", "2025-03-06")},
         0},
    };
    for (const Case& c : cases) {
        const LedgerProfitLoss report = march(c.rows);
        const std::int64_t revenue = report.revenue.empty() ? 0 : report.revenue[0].cents;
        EXPECT_EQ(revenue, c.uncategorizedRevenue) << c.what;
        // The bank's payment line is never spending while it has no category.
        EXPECT_TRUE(report.expenses.empty()) << c.what;
    }
    // Index 5 is the case with two credits and one payment. Inserting a case before it would
    // change what the checks below look at.
    const std::vector<LedgerTransaction> both = cases[5].rows;
    EXPECT_EQ(LedgerProfitLoss::pairedCardPayments(both), LedgerProfitLoss::PairedPayments{"c1"});
    EXPECT_EQ(ids(march(both).revenue[0]), std::vector<std::string>{"c2"});

    // A credit that is no payment text, or was typed rather than imported, is not paired.
    LedgerTransaction salary = credit("salary", "2025-03-10");
    // Amount, account and days would still pair this credit; its text alone rules it out.
    salary.merchant = "Gehalt M\u00e4rz";
    LedgerTransaction typed = credit("typed", "2025-03-10");
    typed.bankImport.reset();
    EXPECT_TRUE(LedgerProfitLoss::pairedCardPayments({bankPayment("2025-03-09", "Girokonto"), salary, typed}).empty());
}

TEST_F(ProfitLoss, PassedInPairsAreUsedInsteadOfComputedOnes) {
    // Neither deposit is an imported card payment, so the report would pair none by itself and
    // show 1000. The 300 proves the given set was used.
    const std::vector<LedgerTransaction> rows = {txn({"a", 700, K::deposit}), txn({"b", 300, K::deposit})};
    const LedgerProfitLoss report(rows, "2025-03-01", "2025-03-31", LedgerProfitLoss::PairedPayments{"a"});
    EXPECT_EQ(lines(report.revenue), (Lines{{"Uncategorized", 300}}));
}

TEST_F(ProfitLoss, LinesComeByAmountThenByNameAndKeepTheirRowsInOrder) {
    const LedgerProfitLoss report = march({
        txn({"1", 500, K::purchase, "\u00c9picerie"}),
        txn({"2", 500, K::purchase, "Books"}),
        txn({"3", 200, K::purchase, "Zoo"}),
        txn({"4", 300, K::purchase, "Zoo"}),
        txn({"5", 900, K::purchase, "Apotheke"}),
        txn({"6", 500, K::purchase, "books"}),
        txn({"7", 5, K::deposit, "Income"}),
        txn({"8", 5, K::deposit}),
    });
    // Largest amount first, and equal amounts by the bytes of the name: capitals before small
    // letters, and É after both. Books and books are separate lines, and Zoo reaches the tie as
    // 200 plus 300.
    EXPECT_EQ(lines(report.expenses),
              (Lines{{"Apotheke", 900}, {"Books", 500}, {"Zoo", 500}, {"books", 500}, {"\u00c9picerie", 500}}));
    EXPECT_EQ(ids(report.expenses[2]), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(lines(report.revenue), (Lines{{"Income", 5}, {"Uncategorized", 5}}));
}

TEST_F(ProfitLoss, CsvRowsCarryTheLinesTotalsAndNetIncome) {
    const LedgerProfitLoss empty = march({});
    EXPECT_EQ(empty.csvRows(), (Rows{{"Revenue", "Total Revenue", "0.00"},
                                     {"Expenses", "Total Expenses", "0.00"},
                                     {"", "Net Income", "0.00"}}));

    const LedgerProfitLoss report =
        march({txn({"a", 250000, K::deposit, "Income"}), txn({"b", 1999, K::purchase, "Caf\u00e9s"}),
               txn({"c", 260000, K::purchase, "Miete"})});
    // Spending is 260000 plus 1999, or 261999, and 250000 less that is -11999 cents. The expense
    // total stays positive; the sign appears only in the net.
    EXPECT_EQ(report.csvRows(), (Rows{{"Revenue", "Income", "2500.00"},
                                      {"Revenue", "Total Revenue", "2500.00"},
                                      {"Expenses", "Miete", "2600.00"},
                                      {"Expenses", "Caf\u00e9s", "19.99"},
                                      {"Expenses", "Total Expenses", "2619.99"},
                                      {"", "Net Income", "-119.99"}}));

    // KWD has three decimals, so 1234 smallest units read 1.234 where USD would give 12.34.
    HomeCurrency::setCachedCode(std::string("KWD"));
    EXPECT_EQ(march({txn({"a", 1234, K::deposit, "Income"})}).csvRows().front(),
              (std::vector<std::string>{"Revenue", "Income", "1.234"}));
}

TEST_F(ProfitLoss, SumsBeyondSixtyFourBitsFailPlainlyInsteadOfWrapping) {
    // Ten below the largest value, so adding 10 still fits and adding 11 is the first sum that
    // overflows.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() - 10;
    // Returns the message meant for the user, or a fixed text when nothing was thrown, so a
    // missing failure shows up as a plain mismatch. An exception of another type passes through
    // and fails the test.
    const auto failure = [](const std::function<void()>& work) -> std::string {
        try {
            work();
        } catch (const PlainError& error) {
            return error.userDescription().value_or("");
        }
        return "no failure";
    };
    EXPECT_EQ(failure([&] {
                  march({txn({"a", huge, K::purchase, "Rent"}), txn({"b", 11, K::purchase, "Rent"})});
              }),
              "The amounts are too large.");
    // Each line fits, their total does not.
    const LedgerProfitLoss apart =
        march({txn({"a", huge, K::purchase, "Rent"}), txn({"b", huge, K::purchase, "Food"})});
    // Totals are added up when asked for, so the report above is built without trouble and only
    // this call throws.
    EXPECT_EQ(failure([&] { apart.expenseCents(); }), "The amounts are too large.");
    const LedgerProfitLoss net = march({txn({"a", huge, K::purchase, "Rent"}), txn({"b", huge, K::refund, "Food"})});
    EXPECT_EQ(net.expenseCents(), 0);
    // The largest loss still has a figure: 0 minus the largest spending fits.
    EXPECT_EQ(march({txn({"a", huge, K::purchase, "Rent"})}).netIncome(), -huge);
}

} // namespace
} // namespace qor::test
