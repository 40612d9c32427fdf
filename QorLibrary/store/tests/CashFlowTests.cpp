// The cash flow statement and the financial ratios over real journal entries.
#include "money/CashFlowStatement.h"
#include "testing/DocumentStoreTestSupport.h"
#include "books/JournalEntry.h"
#include "store/money/CashFlowStore.h"

namespace qor::test {
namespace {

using S = CashFlowSection;

// Gives the tests the chart by account code, since ids are assigned by the database. The
// expectations below are worked out from such codes.
class CashFlowTest : public DocumentStoreTest {
protected:
    std::int64_t account(const std::string& code) { return value("SELECT id FROM accounts WHERE code = ?1", {code}); }
    // Posts `cents` from the credited account's code to the debited one's.
    void post(const std::string& date, const std::string& debited, const std::string& credited, std::int64_t cents) {
        // Both lines carry the same amount, debit first, so the draft always balances.
        // post("2024-03-01", "1500", "1000", 120000) debits 1500 and credits 1000 by 120000.
        const EntryDraft draft{
            date, "test", std::nullopt, std::nullopt, {{account(debited), cents, 0}, {account(credited), 0, cents}}};
        store->custodyTransaction([&](const SQLConnection& c) { return std::vector{insertEntry(draft, c).second}; });
    }
    std::vector<std::pair<std::string, std::int64_t>> section(const CashFlowStatement& s, S section) {
        std::vector<std::pair<std::string, std::int64_t>> out;
        // A section without lines has no entry in the map, and at() would throw for it, so an
        // absent section comes back as an empty list.
        if (s.lines.count(section))
            for (const CashFlowLine& line : s.lines.at(section)) out.emplace_back(line.account.code, line.cents);
        return out;
    }
};

TEST_F(CashFlowTest, APeriodWithoutEntriesKeepsItsCash) {
    // Dated before the period, so it counts in the beginning and the ending cash but gives no
    // line.
    post("2024-01-05", "1000", "3000", 500000);
    const CashFlowStatement s = store->cashFlow().cashFlowStatement("2024-02-01", "2024-02-29");
    EXPECT_TRUE(s.lines.empty());
    EXPECT_EQ(s.netIncome, 0);
    EXPECT_EQ(s.beginningCash, 500000);
    EXPECT_EQ(s.endingCash, 500000);
    EXPECT_EQ(s.netChange(), 0);
}

TEST_F(CashFlowTest, SectionsFollowTheAccountsFlags) {
    // The day before the period starts: it sets the opening cash and stays out of the March lines.
    post("2023-12-31", "1000", "3000", 1000000);
    post("2024-03-01", "1500", "1000", 120000); // equipment from the bank
    post("2024-03-02", "1100", "4000", 5000);   // a sale on credit
    post("2024-03-03", "6170", "2100", 2500);   // a meal on a card
    post("2024-03-04", "1000", "4100", 30000);  // a service paid at once
    post("2024-04-01", "1000", "4100", 99999);  // after the period
    // A revenue account carrying a section still gives no line; a card marked as cash moves cash.
    store->cashFlow().setAccountCashFlow(account("4100"), S::investing, true);
    // Clearing the section doesn't drop the receivable from the statement; its line still appears
    // under operating below.
    store->cashFlow().setAccountCashFlow(account("1100"), std::nullopt, true);
    const CashFlowStatement s = store->cashFlow().cashFlowStatement("2024-03-01", "2024-03-31");
    // The credit sale counts although no cash came in: 5000 + 30000 - 2500 = 32500. April's 99999
    // stays out.
    EXPECT_EQ(s.netIncome, 5000 + 30000 - 2500);
    // A debit to an account that isn't cash means money went out, so equipment for 120000 shows as
    // -120000.
    EXPECT_EQ(section(s, S::investing), (std::vector<std::pair<std::string, std::int64_t>>{{"1500", -120000}}));
    // The sale on credit takes its uncollected 5000 back out of net income, and the card adds back
    // the 2500 not yet paid.
    EXPECT_EQ(section(s, S::operating),
              (std::vector<std::pair<std::string, std::int64_t>>{{"1100", -5000}, {"2100", 2500}}));
    EXPECT_FALSE(s.lines.count(S::financing));
    // The total includes net income, though it has no line of its own: 32500 - 5000 + 2500 =
    // 30000, the cash received for the service.
    EXPECT_EQ(s.total(S::operating), 32500 - 5000 + 2500);
    EXPECT_EQ(s.beginningCash, 1000000);
    EXPECT_EQ(s.endingCash, 1000000 - 120000 + 30000);
    // The sections and the cash accounts must agree: 30000 - 120000 = -90000, and 910000 - 1000000
    // = -90000.
    EXPECT_EQ(s.netChange(), s.endingCash - s.beginningCash);

    // As cash, the card loses its line, and the 2500 charged to it lowers the ending cash from
    // 910000 to 907500.
    store->cashFlow().setAccountCashFlow(account("2100"), S::cash, true);
    const CashFlowStatement card = store->cashFlow().cashFlowStatement("2024-03-01", "2024-03-31");
    EXPECT_EQ(section(card, S::operating), (std::vector<std::pair<std::string, std::int64_t>>{{"1100", -5000}}));
    EXPECT_EQ(card.endingCash, s.endingCash - 2500);
    EXPECT_EQ(card.netChange(), card.endingCash - card.beginningCash);
    EXPECT_EQ(
        value("SELECT count(*) FROM accounts WHERE id = ?1 AND cash_flow = 'cash' AND current = 1", {account("2100")}),
        1);
}

TEST_F(CashFlowTest, RatiosAtADay) {
    post("2023-06-01", "1000", "3000", 300000);
    post("2023-06-01", "1200", "3000", 40000); // inventory: current, not quick
    post("2023-06-01", "1100", "4000", 10000); // receivable: quick by its code
    post("2024-02-01", "1000", "4000", 100000);
    post("2024-03-01", "5030", "1000", 30000);
    post("2024-03-02", "6100", "1000", 20000);
    post("2024-07-01", "1000", "4000", 777777); // after the day
    // Balances count all entries up to the day, while the income figures leave out the sale of
    // June 2023.
    FinancialRatios r = store->cashFlow().financialRatios("2024-06-30");
    EXPECT_EQ(r.currentAssets, 300000 + 40000 + 10000 + 100000 - 50000);
    // Inventory is the one current asset here that isn't quick: 400000 - 40000 = 360000.
    EXPECT_EQ(r.quickAssets, r.currentAssets - 40000);
    EXPECT_EQ(r.currentLiabilities, 0);
    // Without liabilities there is nothing to divide by, so the ratio has no value.
    EXPECT_EQ(r.currentRatio(), std::nullopt);
    EXPECT_EQ(r.revenue, 100000);
    // Account 5030 comes off before gross profit, 100000 - 30000; 6100 comes off only for net
    // income, 70000 - 20000.
    EXPECT_EQ(r.grossProfit, 70000);
    EXPECT_EQ(r.netIncome, 50000);
    // Paid-in capital, the earlier year's income and this year's income make 400000, equal to the
    // assets as nothing is owed.
    EXPECT_EQ(r.totalEquity, 340000 + 10000 + 50000);
    EXPECT_DOUBLE_EQ(*r.grossMargin(), 0.7);
    EXPECT_DOUBLE_EQ(*r.netMargin(), 0.5);

    // Raises cash and debt together, so the current ratio becomes 550000 / 150000.
    post("2024-04-01", "1000", "2100", 150000);
    r = store->cashFlow().financialRatios("2024-06-30");
    EXPECT_EQ(r.currentLiabilities, 150000);
    EXPECT_EQ(r.totalLiabilities, 150000);
    EXPECT_DOUBLE_EQ(*r.currentRatio(), double(r.currentAssets) / 150000);
    // The section decides before the code does: marked as cash, even inventory is quick.
    store->cashFlow().setAccountCashFlow(account("1200"), S::cash, true);
    EXPECT_EQ(store->cashFlow().financialRatios("2024-06-30").quickAssets, r.currentAssets);
    // Before the first entry the figures keep their defaults; only the day is filled in.
    EXPECT_EQ(store->cashFlow().financialRatios("2023-01-01"), (FinancialRatios{"2023-01-01"}));
}

TEST_F(CashFlowTest, SumsTooLargeForMoneyFailRatherThanWrap) {
    // Each amount is 2^62 and fits, but the two together make 2^63, one more than a signed 64-bit
    // integer holds.
    post("2024-01-01", "1000", "3000", INT64_MAX / 2 + 1);
    post("2024-01-02", "1000", "3000", INT64_MAX / 2 + 1);
    EXPECT_FALSE(failureText([&] { store->cashFlow().cashFlowStatement("2024-01-01", "2024-01-31"); }).empty());
    EXPECT_FALSE(failureText([&] { store->cashFlow().financialRatios("2024-01-31"); }).empty());
}

} // namespace
} // namespace qor::test
