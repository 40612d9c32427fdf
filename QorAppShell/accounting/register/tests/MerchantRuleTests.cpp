// The merchant rule offer and the payee rules sheet over a real library.
#include "guitesting/TransactionDetailTestSupport.h"

#include "accounting/register/LedgerRuleOffer.h"
#include "accounting/register/LedgerRulesSheet.h"
#include "states/LoadedView.h"
#include "states/QueryError.h"
#include <store/money/CategoryStore.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace qor {
namespace {

using MerchantRulesTest = test::TransactionLibraryTest;

TEST_F(MerchantRulesTest, TheRulesSheetListsInTextOrderAndRemovesARuleWithCapitalsBeyondAscii) {
    const auto categories = store->categories().transactionCategories();
    ASSERT_GE(categories.size(), 2u);
    store->categories().setMerchantRule("zeta", categories[0].id);
    store->categories().setMerchantRule("alpha", categories[1].id);
    // The capital is outside ASCII, so folding only A to Z would leave it as it is. The checks
    // below expect its lower-case form.
    store->categories().setMerchantRule("\xC3\x89PICERIE Centrale", categories[0].id);
    store->categories().setMerchantRule("Mid", categories[1].id);
    int changes = 0;
    LedgerRulesSheet sheet([&] { ++changes; });
    // The load reports back through the event loop, so a spy attached right after construction
    // still sees the first loadFinished. Each later wait needs a further signal.
    QSignalSpy loadsDone(&sheet, &LedgerRulesSheet::loadFinished);
    ASSERT_TRUE(loadsDone.wait(60000));
    std::vector<std::string> merchants;
    for (const LedgerRuleRow& row : *sheet.rows()) merchants.push_back(row.merchant);
    // Texts are listed in lower case and ordered as their bytes compare: the accented letter
    // starts with 0xC3, above "z" (0x7A), so it comes last.
    EXPECT_EQ(merchants, (std::vector<std::string>{"alpha", "mid", "zeta", "\xC3\xA9picerie centrale"}));
    ASSERT_NE(sheet.removeButton("\xC3\xA9picerie centrale"), nullptr);
    // The button is found by the listed lower-case text, while the rule was set with capitals. The
    // removal has to reach that rule all the same, and the sheet then loads again.
    sheet.removeButton("\xC3\xA9picerie centrale")->click();
    ASSERT_TRUE(loadsDone.wait(60000));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->categories().merchantRules().count("\xC3\xA9picerie centrale"), 0u);
    EXPECT_EQ(sheet.rows()->size(), 3u);
    // The other rules keep their stored texts.
    EXPECT_EQ(store->database().withConnection([](const SQLConnection& c) {
        // The binary collation makes the comparison case-sensitive. The query finds its one row
        // only if "Mid" still has its capital, so a removal that rewrote the other rules in lower
        // case would fail here.
        return c.query("SELECT merchant FROM merchant_rules WHERE merchant = 'Mid' COLLATE BINARY").size();
    }),
              1u);
}

TEST_F(MerchantRulesTest, TheRulesSheetOfALockedLibraryShowsTheFailureAndItsRetryReads) {
    // The spy is made before the library is asked to close, so the signal cannot be missed.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    LedgerRulesSheet sheet({});
    QSignalSpy loadsDone(&sheet, &LedgerRulesSheet::loadFinished);
    ASSERT_TRUE(loadsDone.wait(60000));
    // No value means that nothing could be read. A library without rules gives a value holding an
    // empty list, as after the retry.
    EXPECT_FALSE(sheet.rows().has_value());
    auto* failure = qobject_cast<QueryError*>(sheet.loaded()->current());
    ASSERT_NE(failure, nullptr);
    // Closing the library closed its store, so a new one is opened.
    store = test::makeLibraryStore();
    // The new store has to be open before the retry is clicked, or the second read would meet a
    // closed library again.
    AppTasks::shared().openLibrary(store);
    failure->retryButton()->click();
    ASSERT_TRUE(loadsDone.wait(60000));
    ASSERT_TRUE(sheet.rows().has_value());
    EXPECT_TRUE(sheet.rows()->empty());
    EXPECT_NE(sheet.findChild<QLabel*>(QStringLiteral("noRules")), nullptr);
}

TEST(RuleOfferTest, HandsOnTheTrimmedTextAndRefusesABlankOne) {
    test::app();
    // The identity joins the merchant text and the category's id, here 7, with a hyphen.
    const LedgerPendingRule rule{"ACME STORE 12", {7, "Shopping", "", "blue"}};
    EXPECT_EQ(rule.identity(), QStringLiteral("ACME STORE 12-7"));
    std::vector<QString> confirmed;
    int dismissed = 0;
    LedgerRuleOffer offer(
        rule, [&](const QString& text) { confirmed.push_back(text); }, [&] { ++dismissed; });
    EXPECT_EQ(offer.field()->text(), QStringLiteral("ACME STORE 12"));
    struct Case {
        QString typed;
        bool enabled;
        std::optional<QString> handed;
    };
    // Only the ends are trimmed: "  acme  store \t" is handed on as "acme  store" with both inner
    // spaces. A no-break space counts as blank too, so the second text leaves the button disabled.
    for (const Case& c : std::vector<Case>{{"   ", false, std::nullopt},
                                           {"\t\u00A0 ", false, std::nullopt},
                                           {"  acme  store \t", true, "acme  store"},
                                           {"ACME", true, "ACME"}}) {
        confirmed.clear();
        offer.field()->setText(c.typed);
        EXPECT_EQ(offer.createButton()->isEnabled(), c.enabled) << c.typed.toStdString();
        // Return in the field is a second way to confirm, and it must refuse a blank text just as
        // the disabled button does.
        QTest::keyClick(offer.field(), Qt::Key_Return);
        EXPECT_EQ(confirmed, c.handed ? std::vector<QString>{*c.handed} : std::vector<QString>{});
    }
    offer.notNowButton()->click();
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace qor
