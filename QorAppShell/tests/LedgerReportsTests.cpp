// The statements of the books over a real library: what they show, the files they write and the
// pages they print.

#include "LedgerBooksEmpty.h"
#include "LedgerContext.h"
#include "LedgerReportViews.h"
#include "LedgerText.h"
#include "ShellSidebar.h"
#include "TestSupport.h"

#include <HomeCurrency.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <limits>

namespace qor::test {
namespace {

// Expected texts use the ledger's own formatter, so the tests check which figure stands where and
// not how money is written.
QString money(std::int64_t cents) { return ledgerMoneyText(cents, false); }

TEST(LedgerOwnOweStrip, ShowsOnlyWhenItsFiguresAgree) {
    app();
    HomeCurrency::setCachedCode(std::string("USD"));
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // The strip shows when the owned amount is above zero, neither part is negative and the parts
    // add up exactly: 25000 and 75001 miss 100000 by one cent. In the row with the largest value
    // twice, owed plus yours does not fit in 64 bits, so a wrapped sum must not count as
    // agreement.
    const struct {
        std::int64_t owned, owed, yours;
        bool shown;
    } cases[] = {
        {100000, 25000, 75000, true},
        {100000, 0, 100000, true},
        {100000, 100000, 0, true},
        {1, 0, 1, true},
        {0, 0, 0, false},
        {100000, -5000, 105000, false},
        {100000, 105000, -5000, false},
        {100000, 25000, 70000, false},
        {100000, 25000, 75001, false},
        {most, most, 1, false},
        {-100, -100, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.owned << " " << c.owed << " " << c.yours);
        QWidget holder;
        auto* column = new QVBoxLayout(&holder);
        // Without margins or spacing, the label below sits at y = 0 exactly when the strip takes
        // no height.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* strip = new LedgerOwnOweStrip(c.owned, c.owed, c.yours, &holder);
        column->addWidget(strip);
        auto* below = new QLabel(QStringLiteral("Statement"), &holder);
        column->addWidget(below);
        holder.resize(600, 400);
        holder.show();
        // Lets the pending layout work run before positions are read.
        QApplication::processEvents();
        EXPECT_EQ(strip->shows(), c.shown);
        EXPECT_EQ(strip->isVisible(), c.shown);
        if (!c.shown) {
            EXPECT_EQ(below->y(), 0) << "a hidden strip takes no space";
        }
    }
    LedgerOwnOweStrip strip(100000, 25000, 75000);
    EXPECT_EQ(strip.findChild<QLabel*>(QStringLiteral("ownOweTitle"))->text(),
              QStringLiteral("What you own: ") + money(100000));
    EXPECT_EQ(
        strip.spokenText(),
        QStringLiteral("What you own, %1: you owe %2, and %3 is yours").arg(money(100000), money(25000), money(75000)));
    // The bar gives the debt its share of the width: 25000 of 100000 in 400 pixels is 100. With no
    // debt it is 0, and with nothing left over it is the full 400.
    EXPECT_EQ(LedgerOwnOweBar(25000, 75000).owedWidth(400), 100);
    EXPECT_EQ(LedgerOwnOweBar(0, 75000).owedWidth(400), 0);
    EXPECT_EQ(LedgerOwnOweBar(25000, 0).owedWidth(400), 400);
    // The cached code outlives the test, so it is cleared for whatever runs next.
    HomeCurrency::setCachedCode(std::nullopt);
}

TEST(LedgerBooksEmpty, OffersTransactionsOnlyInsideTheAccountingArea) {
    app();
    // This one has no parent and so no LedgerContext around it, which leaves the explanation but
    // no button.
    LedgerBooksEmpty outside(QStringLiteral("Nothing in your books yet"));
    outside.show();
    EXPECT_FALSE(outside.findChild<QPushButton*>());
    const auto labels = outside.findChildren<QLabel*>();
    const bool detailed = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == QStringLiteral("This report reads your books. Post your categorized transactions to your "
                                           "books on Transactions to fill it in.");
    });
    EXPECT_TRUE(detailed);

    // The order of these three matters at the end: area, with the view inside it, is destroyed
    // before the context and the model.
    ShellModel model;
    LedgerContext context(&model);
    QWidget area;
    context.attach(&area);
    // Made without a parent, the view cannot know of the context while it is constructed. It joins
    // area through the layout, so the button is looked for after the window is shown and events
    // have run.
    auto* inside = new LedgerBooksEmpty(QStringLiteral("Nothing in your books for these dates"));
    auto* column = new QVBoxLayout(&area);
    column->addWidget(inside);
    area.show();
    QApplication::processEvents();
    auto* go = inside->findChild<QPushButton*>();
    ASSERT_TRUE(go);
    EXPECT_EQ(go->text(), QStringLiteral("Go to Transactions"));
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(model.accountingTab(), AccountingTab::transactions);
}

} // namespace
} // namespace qor::test
