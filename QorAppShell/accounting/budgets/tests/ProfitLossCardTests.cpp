// The profit and loss card: one line open at a time, the rows behind a line with amounts that add
// up to it, and what each row's action opens.

#include "accounting/ledgerkit/LedgerContext.h"
#include "accounting/budgets/LedgerProfitLossCard.h"
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

// Builds reports from hand-made transactions and checks how the profit and loss card opens its
// lines, signs the amounts and sends a row to its document. txn() makes one transaction dated
// inside the March span the reports are given; without a category it lands under Uncategorized, on
// the side its kind decides. A line is reached by the key from lineKey(), opened by toggle() or a
// click, and only then are its rows read. Documents are opened through a callback, which the tests
// use to record the ids in order.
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
    // The id is 1 whatever the name, so the lines here are told apart by name alone.
    if (category) t.category = TransactionCategory{1, *category, "", ""};
    return t;
}

class ProfitLossCard : public ::testing::Test {
protected:
    // The application must exist before any widget is made. Fixing the currency keeps the amounts'
    // text the same on each machine.
    void SetUp() override {
        app();
        HomeCurrency::setCachedCode(std::string("USD"));
    }
};

TEST_F(ProfitLossCard, OneLineOpensAtATimeAndPressingItAgainClosesIt) {
    // The deposit and the first purchase both lack a category, so Uncategorized appears under
    // revenue and under expenses. The key has to carry the side, or one would open the other.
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
    // The spoken name must change with the state, since a screen reader has no other sign here of
    // an open line.
    EXPECT_TRUE(card.line(expense)->button()->accessibleName().endsWith("transactions shown"));
    QTest::mouseClick(card.line(expense)->button(), Qt::LeftButton);
    EXPECT_FALSE(card.expanded());
    EXPECT_FALSE(card.line(expense)->expanded());
    EXPECT_TRUE(card.line(expense)->button()->accessibleName().endsWith("transactions hidden"));
}

TEST_F(ProfitLossCard, ARefundShowsAgainstItsExpenseLineAndRowsAddUpToTheLine) {
    // The refund has an empty merchant, for the dash checked below.
    const LedgerProfitLoss report(
        {txn("a", 8000, K::purchase, "Groceries"), txn("b", 1500, K::refund, "Groceries", "")}, "2025-03-01",
        "2025-03-31");
    LedgerProfitLossCard card(report, "Rental, 2025", {});
    card.toggle(LedgerProfitLossCard::lineKey(true, "Groceries"));
    ProfitLossRows* rows = card.line(LedgerProfitLossCard::lineKey(true, "Groceries"))->transactionRows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->model()->rowCount(), 2);
    EXPECT_EQ(ProfitLossRows::shownCents(report.expenses[0].transactions[1], true), -1500);
    // 80.00 spent less 15.00 refunded: 8000 + (-1500) = 6500, the line's own cents.
    EXPECT_EQ(ProfitLossRows::shownCents(report.expenses[0].transactions[0], true) +
                  ProfitLossRows::shownCents(report.expenses[0].transactions[1], true),
              report.expenses[0].cents);
    // On a revenue line a credit shows as it is.
    EXPECT_EQ(ProfitLossRows::shownCents(report.expenses[0].transactions[1], false), 1500);
    // Column 2 is the merchant, where an empty one shows as a dash; column 4 is the amount, with
    // the refund's minus sign.
    EXPECT_EQ(rows->model()->index(1, 2).data().toString(), QStringLiteral("\u2014"));
    EXPECT_TRUE(rows->model()->index(1, 4).data().toString().contains('-'));
}

TEST_F(ProfitLossCard, ARowOpensItsMatchedDocumentFirstElseTheRegisterWhichIsShutOutsideTheArea) {
    // Has its own document 11 and a matched one 22, and the matched one wins.
    LedgerTransaction both = txn("both", 100, K::purchase, "Office");
    both.documentID = 11;
    both.matchedDocument = 22;
    LedgerTransaction own = txn("own", 200, K::purchase, "Office");
    own.documentID = 33;
    LedgerTransaction none = txn("none", 300, K::purchase, "Office");
    // Declared before the card, whose callback refers to it, so it outlives the card.
    std::vector<std::int64_t> opened;
    LedgerProfitLossCard card(LedgerProfitLoss({both, own, none}, "2025-03-01", "2025-03-31"), "2025",
                              [&](std::int64_t id) { opened.push_back(id); });
    card.toggle(LedgerProfitLossCard::lineKey(true, "Office"));
    ProfitLossRows* rows = card.line(LedgerProfitLossCard::lineKey(true, "Office"))->transactionRows();
    ASSERT_TRUE(rows);
    for (int r = 0; r < 3; ++r) rows->activate(r);
    // Three rows are activated but two ids arrive: the third row has no document and takes the
    // register link instead.
    EXPECT_EQ(opened, (std::vector<std::int64_t>{22, 33}));
    EXPECT_EQ(rows->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(), "Show in Transactions");
    // Outside the accounting area the register link does nothing and leaves no opening behind.
    EXPECT_EQ(TransactionsOpening::pending(), TransactionsOpening{});
}

// A line of a hundred thousand rows opens at once: only the rows drawn are read, and the rest
// scroll into view within the card.
TEST_F(ProfitLossCard, ALongLineReadsOnlyTheRowsInViewAndScrollsToItsLast) {
    constexpr int count = 100000;
    std::size_t reads = 0;
    // Makes each transaction when it is asked for and counts the asking. Amounts are 100 + i
    // cents, and only odd rows get a document, numbered like the row.
    const auto row = [&reads](std::size_t i) {
        ++reads;
        LedgerTransaction t = txn(std::to_string(i), 100 + static_cast<std::int64_t>(i), K::purchase, "Groceries",
                                  "B\u00e4ckerei \u00d6zdemir " + std::to_string(i));
        if (i % 2 == 1) t.documentID = static_cast<std::int64_t>(i);
        return t;
    };
    // One transaction is enough to give the card a Groceries line; the hundred thousand rows
    // behind it come from the callback below, not from the report.
    auto report = std::make_shared<const LedgerProfitLoss>(
        std::vector<LedgerTransaction>{txn("a", 100, K::purchase, "Groceries")}, "2025-03-01", "2025-03-31");
    std::vector<std::int64_t> opened;
    QScrollArea page; // shorter than the card, as on the reports page; outlives the card it holds
    LedgerProfitLossCard card(
        report, "2025", [&](std::int64_t id) { opened.push_back(id); }, nullptr,
        [&](const LedgerProfitLoss::Line&) {
            return LedgerProfitLossCard::LineRows{count, row};
        });
    // A scroll area owns its widget and would delete it, yet the card lives on the stack. Being
    // declared after the page, it is destroyed first and takes itself out of it.
    page.setWidget(&card);
    page.resize(700, 400);
    page.show();
    const QString key = LedgerProfitLossCard::lineKey(true, "Groceries");
    card.toggle(key);
    ProfitLossRows* rows = card.line(key)->transactionRows();
    ASSERT_TRUE(rows);
    QApplication::processEvents(); // lays the opened line out
    // The scroll area does not resize its widget by default, so the card is given the height it
    // wants with the line open.
    card.resize(page.viewport()->width(), card.sizeHint().height());
    // Painting is what makes the list ask for its visible rows, so the count of reads means
    // something only after it.
    card.grab();
    EXPECT_EQ(rows->model()->rowCount(), count);
    EXPECT_LT(reads, 1000u) << "opening the line read rows that are not drawn";
    // The list keeps to a limited height and scrolls within itself; at full length it would have
    // every row in view.
    EXPECT_LE(rows->height(), ProfitLossRows::shownRows * 36);
    EXPECT_EQ(rows->model()->index(0, 2).data().toString(), QStringLiteral("B\u00e4ckerei \u00d6zdemir 0"));

    rows->scrollToBottom();
    rows->viewport()->grab();
    const QModelIndex last = rows->model()->index(count - 1, 2);
    EXPECT_TRUE(rows->viewport()->rect().contains(rows->visualRect(last))) << "the last row cannot be scrolled to";
    EXPECT_EQ(last.data().toString(), QStringLiteral("B\u00e4ckerei \u00d6zdemir 99999"));
    // 100 + 99999 = 100099 cents, which is 1,000.99.
    EXPECT_TRUE(rows->model()->index(count - 1, 4).data().toString().contains("1,000.99"));
    rows->activate(count - 1);
    EXPECT_EQ(opened, (std::vector<std::int64_t>{99999}));

    // From the keyboard: the list takes the focus, End goes to the last row and Return opens it.
    rows->scrollToTop();
    // Makes sure the page really has something to scroll, or the check that it follows the current
    // row would prove nothing.
    ASSERT_GT(page.verticalScrollBar()->maximum(), 0);
    page.verticalScrollBar()->setValue(0);
    // A widget has the focus only in the active window, so hasFocus() below depends on this.
    QApplication::setActiveWindow(&page);
    rows->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(rows->hasFocus());
    QTest::keyClick(rows, Qt::Key_End);
    EXPECT_EQ(rows->currentIndex().row(), count - 1);
    EXPECT_TRUE(rows->viewport()->rect().intersects(rows->visualRect(rows->currentIndex())));
    const QRect current = rows->visualRect(rows->currentIndex());
    // The row's rectangle is in the list's viewport; it is mapped to the page's viewport because a
    // row can be in view in the list while the list itself is scrolled off the page.
    const QRect shown(rows->viewport()->mapTo(page.viewport(), current.topLeft()), current.size());
    EXPECT_TRUE(page.viewport()->rect().contains(shown)) << "the page scrolls the current row into view";
    QTest::keyClick(rows, Qt::Key_Up);
    QTest::keyClick(rows, Qt::Key_Return); // a row without a document, outside the area: nothing opens
    // From 99999, the first Up reached 99998, which is even and has no document; this one reaches
    // 99997, which is odd and opens.
    QTest::keyClick(rows, Qt::Key_Up);
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<std::int64_t>{99999, 99997}));
    // Jumping to the end twice and back to the top still reads about the rows drawn, far from the
    // hundred thousand in the line.
    EXPECT_LT(reads, 2000u);
}

} // namespace
} // namespace qor::test
