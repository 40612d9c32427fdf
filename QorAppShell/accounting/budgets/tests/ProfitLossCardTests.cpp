// The profit and loss card: one line open at a time, the rows behind a line with amounts that add
// up to it, and what each row's action opens.

#include "accounting/ledgerkit/LedgerContext.h"
#include "accounting/budgets/LedgerProfitLossCard.h"
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>

#include <QTest>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

LedgerTransaction txn(const std::string& id, std::int64_t cents, K kind, std::optional<std::string> category,
                      const std::string& merchant = "Caf\u00e9 Z\u00fcrich") {
    LedgerTransaction t;
    t.id = id;
    t.cents = cents;
    t.kind = kind;
    t.date = "2025-03-10";
    t.merchant = merchant;
    t.account = "Visa";
    t.documentName = "Kassenbon M\u00e4rz.pdf";
    if (category) t.category = TransactionCategory{1, *category, "", ""};
    return t;
}

class ProfitLossCard : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        HomeCurrency::setCachedCode(std::string("USD"));
    }
};

TEST_F(ProfitLossCard, OneLineOpensAtATimeAndPressingItAgainClosesIt) {
    const LedgerProfitLoss report({txn("a", 5000, K::deposit, std::nullopt), txn("b", 700, K::purchase, std::nullopt),
                                   txn("c", 300, K::purchase, "Groceries")},
                                  "2025-03-01", "2025-03-31");
    LedgerProfitLossCard card(report, "Rental, 2025", {});
    card.resize(700, 600);
    card.show();
    const QString revenue = LedgerProfitLossCard::lineKey(false, "Uncategorized");
    const QString expense = LedgerProfitLossCard::lineKey(true, "Uncategorized");
    EXPECT_EQ(expense, "Expenses/Uncategorized");
    ASSERT_TRUE(card.line(revenue) && card.line(expense));
    EXPECT_FALSE(card.expanded());

    QTest::mouseClick(card.line(revenue)->button(), Qt::LeftButton);
    EXPECT_EQ(card.expanded(), revenue);
    EXPECT_TRUE(card.line(revenue)->expanded());
    QTest::mouseClick(card.line(expense)->button(), Qt::LeftButton);
    EXPECT_EQ(card.expanded(), expense);
    EXPECT_FALSE(card.line(revenue)->expanded());
    EXPECT_TRUE(card.line(expense)->button()->accessibleName().endsWith("transactions shown"));
    QTest::mouseClick(card.line(expense)->button(), Qt::LeftButton);
    EXPECT_FALSE(card.expanded());
    EXPECT_FALSE(card.line(expense)->expanded());
    EXPECT_TRUE(card.line(expense)->button()->accessibleName().endsWith("transactions hidden"));
}

TEST_F(ProfitLossCard, ARefundShowsAgainstItsExpenseLineAndRowsAddUpToTheLine) {
    const LedgerProfitLoss report(
        {txn("a", 8000, K::purchase, "Groceries"), txn("b", 1500, K::refund, "Groceries", "")}, "2025-03-01",
        "2025-03-31");
    LedgerProfitLossCard card(report, "Rental, 2025", {});
    card.toggle(LedgerProfitLossCard::lineKey(true, "Groceries"));
    ProfitLossRows* rows = card.line(LedgerProfitLossCard::lineKey(true, "Groceries"))->transactionRows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->model()->rowCount(), 2);
    EXPECT_EQ(ProfitLossRows::shownCents(report.expenses[0].transactions[1], true), -1500);
    EXPECT_EQ(ProfitLossRows::shownCents(report.expenses[0].transactions[0], true) +
                  ProfitLossRows::shownCents(report.expenses[0].transactions[1], true),
              report.expenses[0].cents);
    // On a revenue line a credit shows as it is.
    EXPECT_EQ(ProfitLossRows::shownCents(report.expenses[0].transactions[1], false), 1500);
    EXPECT_EQ(rows->model()->index(1, 2).data().toString(), QStringLiteral("\u2014"));
    EXPECT_TRUE(rows->model()->index(1, 4).data().toString().contains('-'));
}

TEST_F(ProfitLossCard, ARowOpensItsMatchedDocumentFirstElseTheRegisterWhichIsShutOutsideTheArea) {
    LedgerTransaction both = txn("both", 100, K::purchase, "Office");
    both.documentID = 11;
    both.matchedDocument = 22;
    LedgerTransaction own = txn("own", 200, K::purchase, "Office");
    own.documentID = 33;
    LedgerTransaction none = txn("none", 300, K::purchase, "Office");
    std::vector<std::int64_t> opened;
    LedgerProfitLossCard card(LedgerProfitLoss({both, own, none}, "2025-03-01", "2025-03-31"), "2025",
                              [&](std::int64_t id) { opened.push_back(id); });
    card.toggle(LedgerProfitLossCard::lineKey(true, "Office"));
    ProfitLossRows* rows = card.line(LedgerProfitLossCard::lineKey(true, "Office"))->transactionRows();
    ASSERT_TRUE(rows);
    for (int r = 0; r < 3; ++r) rows->activate(r);
    EXPECT_EQ(opened, (std::vector<std::int64_t>{22, 33}));
    EXPECT_EQ(rows->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(), "Show in Transactions");
    // Outside the accounting area the register link does nothing and leaves no opening behind.
    EXPECT_EQ(TransactionsOpening::pending(), TransactionsOpening{});
}

} // namespace
} // namespace qor::test
