// The register's parts without a page: selection rules, the notice's buttons and the texts the
// actions count, and the export's rows against the bytes written.

#include "appcore/LedgerText.h"
#include "helpers/LedgerCSVExport.h"
#include "guitesting/TestSupport.h"
#include <ledger/PackedTransactions.h>
#include "accounting/register/TransactionsActions.h"
#include "accounting/register/TransactionsNotice.h"
#include "accounting/register/TransactionsSelection.h"

#include <base/HomeCurrency.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

TEST(RegisterSelection, ClicksKeysAndTheHeaderFollowTheirRules) {
    const QStringList page = {"a", "b", "c", "d"};
    TransactionsSelection s;
    s.click("c", Qt::ShiftModifier, page);
    EXPECT_TRUE(s.selected().empty()) << "shift without a cursor checks nothing";
    EXPECT_EQ(s.cursor(), "c");
    s.click("a", Qt::ShiftModifier, page);
    EXPECT_EQ(s.selected(), (std::set<QString>{"a", "b", "c"}));
    s.click("b", Qt::ControlModifier, page);
    EXPECT_EQ(s.selected(), (std::set<QString>{"a", "c"}));
    EXPECT_EQ(s.cursor(), "b");
    s.click("d", Qt::NoModifier, page);
    EXPECT_EQ(s.selected(), (std::set<QString>{"a", "c"})) << "a plain click only moves the cursor";
    s.setCursor("elsewhere");
    s.click("d", Qt::ShiftModifier, page);
    EXPECT_EQ(s.selected(), (std::set<QString>{"a", "c"})) << "a cursor off the page ranges nothing";
    s.set({"x"});
    s.checkPage(page);
    EXPECT_EQ(s.selected(), (std::set<QString>{"a", "b", "c", "d", "x"}));
    s.toggleHeader(page);
    EXPECT_EQ(s.selected(), (std::set<QString>{"x"}));
    s.toggleHeader({});
    EXPECT_EQ(s.selected(), (std::set<QString>{"x"})) << "an empty page's box adds nothing";
    s.clear();
    EXPECT_TRUE(s.selected().empty());
    EXPECT_EQ(s.cursor(), "d") << "Escape keeps the cursor";

    std::set<QString> whole;
    QStringList fifty;
    for (int i = 0; i < 50; ++i) {
        fifty << QString::number(i);
        whole.insert(QString::number(i));
    }
    EXPECT_FALSE(TransactionsSelection::offersAllMatching(whole, fifty, 50, 50));
    EXPECT_TRUE(TransactionsSelection::offersAllMatching(whole, fifty, 51, 50));
    EXPECT_FALSE(TransactionsSelection::offersAllMatching(whole, fifty, 51, 51));
    whole.erase("7");
    EXPECT_FALSE(TransactionsSelection::offersAllMatching(whole, fifty, 51, 49));
}

TEST(RegisterNotice, ButtonsFollowTheFollowUpAndTheRowsAndTextsCount) {
    using N = TransactionsNotice::Next;
    const std::vector<std::tuple<N, bool, QStringList>> cases = {
        {N::none, true, {"Dismiss"}},          {N::review, true, {"Review", "Dismiss"}},
        {N::review, false, {"Dismiss"}},       {N::reports, false, {"See Reports", "Dismiss"}},
        {N::undo, false, {"Undo", "Dismiss"}}, {N::reading, true, {"Cancel"}},
    };
    for (const auto& [next, needReview, captions] : cases)
        EXPECT_EQ((TransactionsNotice{"Done.", next, {}}.captions(needReview)), captions);
    EXPECT_NE((TransactionsNotice{"Same", N::undo, {{1, {}, 2}}}), (TransactionsNotice{"Same", N::undo, {{1, {}, 3}}}));

    namespace A = TransactionsActions;
    EXPECT_EQ(A::bulkNotice(1, 0, "Groceries"), "Categorized 1 transaction as Groceries.");
    EXPECT_EQ(A::bulkNotice(3, 2, "Groceries"), "Categorized 3 transactions as Groceries. 2 had a category before.");
    // Both counts of the sentence written alike at any size.
    EXPECT_EQ(A::bulkNotice(1000000, 1500, "Other"),
              "Categorized 1000000 transactions as Other. 1500 had a category before.");
    EXPECT_EQ(A::bulkActionName(1), "Categorize 1");
    EXPECT_EQ(A::bulkActionName(1000000), "Categorize 1,000,000");
    EXPECT_EQ(A::deleteTitle(1), "Delete 1 Imported Row?");
    EXPECT_EQ(A::deletedNotice(2), "Deleted 2 imported rows.");
    EXPECT_EQ(A::acceptLabel(3), "Accept 3 Suggestions");
    JoinSuggestion join{1, "Checking", "bank|x", std::nullopt, "Harbour Bank", 1};
    EXPECT_TRUE(A::joinTitle(join).endsWith("1 charge appears in both and may be counted twice."));
    join.pairs = 0;
    EXPECT_TRUE(A::joinTitle(join).contains("(bank file) and Harbour Bank. 0 charges appear"));
}

TEST(RegisterExport, CoveredLinesAreLeftOutFormulasDefusedAndNoFinalLineBreak) {
    app();
    HomeCurrency::setCachedCode(std::string("USD"));
    LedgerTransaction bank;
    bank.id = "import-9";
    bank.date = "2024-03-05";
    bank.merchant = "=HYPERLINK(\"x\")";
    bank.account = "Checking";
    bank.cents = 450;
    bank.bank = true;
    bank.bankImport = BankImport{9, 1, "2024-03-05", bank.merchant, -450, std::nullopt};
    LedgerTransaction covered;
    covered.id = "3-0";
    covered.date = "2024-03-05";
    covered.merchant = "Coffee";
    covered.cents = 450;
    CoveredLine byLine;
    byLine.importID = 9;
    covered.covered = byLine;
    LedgerTransaction refund;
    refund.id = "3-1";
    refund.merchant = "Caf\u00e9, \"refund\"";
    refund.account = "Card";
    refund.cents = 1250;
    refund.kind = CardTransaction::Kind::refund;
    const PackedTransactions rows({bank, covered, refund}, pagesLocale());
    const QByteArray bytes =
        csvFileData(csvText(TransactionsActions::exportHeader(), TransactionsActions::exportRows(rows, {0, 1, 2}, {})));
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF"
                                "\"Date\",\"Description\",\"Account\",\"Type\",\"Amount\",\"Category\",\"Status\"\n"
                                "\"2024-03-05\",\"'=HYPERLINK(\"\"x\"\")\",\"Checking\",\"\",\"-4.50\",\"\","
                                "\"Uncategorized\"\n"
                                "\"\",\"Caf\xC3\xA9, \"\"refund\"\"\",\"Card\",\"\",\"12.50\",\"\",\"Uncategorized\""));
    // Without the bank line the statement line it covered is written.
    EXPECT_EQ(TransactionsActions::exportRows(rows, {1}, {}).size(), 1);
}

} // namespace
} // namespace qor::test
