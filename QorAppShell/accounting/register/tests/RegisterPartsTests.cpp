// The register's parts without a page: selection rules, the notice's buttons and the texts the
// actions count, the export's rows against the bytes written, and the table's columns in a narrow
// window against the texts they draw.

#include "appcore/LedgerText.h"
#include "appearance/AppStyle.h"
#include "helpers/LedgerCSVExport.h"
#include "guitesting/TestSupport.h"
#include <ledger/PackedTransactions.h>
#include "accounting/register/TransactionsActions.h"
#include "accounting/register/TransactionsNotice.h"
#include "accounting/register/TransactionsSelection.h"
#include "accounting/register/TransactionsTable.h"
#include "guitesting/DrawnTexts.h"

#include <base/HomeCurrency.h>

#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// One selection object is carried through the whole first half, so each step starts from the
// checks and the cursor the step before left. Moving or dropping a click changes what the later
// lines must expect.
TEST(RegisterSelection, ClicksKeysAndTheHeaderFollowTheirRules) {
    const QStringList page = {"a", "b", "c", "d"};
    TransactionsSelection s;
    // With no cursor yet there is no range to span, so the click checks nothing but still puts the
    // cursor on c, which the next shift click needs as its anchor.
    s.click("c", Qt::ShiftModifier, page);
    EXPECT_TRUE(s.selected().empty()) << "shift without a cursor checks nothing";
    EXPECT_EQ(s.cursor(), "c");
    // The range runs upwards from the cursor c to a and takes in both ends, so b and c are checked
    // along with the row clicked.
    s.click("a", Qt::ShiftModifier, page);
    EXPECT_EQ(s.selected(), (std::set<QString>{"a", "b", "c"}));
    // Control flips the one row: b was checked by the range, so it comes off while a and c stay.
    s.click("b", Qt::ControlModifier, page);
    EXPECT_EQ(s.selected(), (std::set<QString>{"a", "c"}));
    EXPECT_EQ(s.cursor(), "b");
    s.click("d", Qt::NoModifier, page);
    EXPECT_EQ(s.selected(), (std::set<QString>{"a", "c"})) << "a plain click only moves the cursor";
    s.setCursor("elsewhere");
    s.click("d", Qt::ShiftModifier, page);
    EXPECT_EQ(s.selected(), (std::set<QString>{"a", "c"})) << "a cursor off the page ranges nothing";
    // The id x is not on the page. Checking the page adds its four rows beside x, and the header
    // box then takes off only those four, so checks made elsewhere survive both.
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

    // The page's 50 rows are all checked here, so the first three answers turn on the last two
    // numbers alone: 50 and 50 gives no offer, 51 and 50 gives one, 51 and 51 gives none.
    std::set<QString> whole;
    QStringList fifty;
    for (int i = 0; i < 50; ++i) {
        fifty << QString::number(i);
        whole.insert(QString::number(i));
    }
    EXPECT_FALSE(TransactionsSelection::offersAllMatching(whole, fifty, 50, 50));
    EXPECT_TRUE(TransactionsSelection::offersAllMatching(whole, fifty, 51, 50));
    EXPECT_FALSE(TransactionsSelection::offersAllMatching(whole, fifty, 51, 51));
    // One row of the page is now unchecked. The numbers 51 and 49 still leave a difference, so
    // this shows that a partly checked page is enough to withhold the offer.
    whole.erase("7");
    EXPECT_FALSE(TransactionsSelection::offersAllMatching(whole, fifty, 51, 49));
}

TEST(RegisterNotice, ButtonsFollowTheFollowUpAndTheRowsAndTextsCount) {
    using N = TransactionsNotice::Next;
    // The flag changes the buttons of a review only: without it the Review button goes and Dismiss
    // is left. A reading in progress is the one case with no Dismiss, just Cancel.
    const std::vector<std::tuple<N, bool, QStringList>> cases = {
        {N::none, true, {"Dismiss"}},          {N::review, true, {"Review", "Dismiss"}},
        {N::review, false, {"Dismiss"}},       {N::reports, false, {"See Reports", "Dismiss"}},
        {N::undo, false, {"Undo", "Dismiss"}}, {N::reading, true, {"Cancel"}},
    };
    // The extra parentheses around the braced notice keep its commas from being taken as
    // separators between the macro's arguments.
    for (const auto& [next, needReview, captions] : cases)
        EXPECT_EQ((TransactionsNotice{"Done.", next, {}}.captions(needReview)), captions);
    // The two notices differ only in the last number of their one entry, 2 against 3, so equality
    // has to look into the entries and not just at the text and the follow-up.
    EXPECT_NE((TransactionsNotice{"Same", N::undo, {{1, {}, 2}}}), (TransactionsNotice{"Same", N::undo, {{1, {}, 3}}}));

    namespace A = TransactionsActions;
    // A second count of 0 drops the whole second sentence, rather than writing that 0 had a
    // category.
    EXPECT_EQ(A::bulkNotice(1, 0, "Groceries"), "Categorized 1 transaction as Groceries.");
    EXPECT_EQ(A::bulkNotice(3, 2, "Groceries"), "Categorized 3 transactions as Groceries. 2 had a category before.");
    // Both counts of the sentence written alike at any size.
    EXPECT_EQ(A::bulkNotice(1000000, 1500, "Other"),
              "Categorized 1000000 transactions as Other. 1500 had a category before.");
    // The action's name groups its thousands, 1,000,000, while the notice above writes the same
    // count as 1000000. The two texts cannot share one number format.
    EXPECT_EQ(A::bulkActionName(1), "Categorize 1");
    EXPECT_EQ(A::bulkActionName(1000000), "Categorize 1,000,000");
    EXPECT_EQ(A::deleteTitle(1), "Delete 1 Imported Row?");
    EXPECT_EQ(A::deletedNotice(2), "Deleted 2 imported rows.");
    EXPECT_EQ(A::acceptLabel(3), "Accept 3 Suggestions");
    JoinSuggestion join{1, "Checking", "bank|x", std::nullopt, "Harbour Bank", 1};
    EXPECT_TRUE(A::joinTitle(join).endsWith("1 charge appears in both and may be counted twice."));
    // Noun and verb both follow this count: 1 gives "1 charge appears", while 0 takes the plural,
    // "0 charges appear".
    join.pairs = 0;
    EXPECT_TRUE(A::joinTitle(join).contains("(bank file) and Harbour Bank. 0 charges appear"));
}

// The export is compared byte for byte, so the quoting, the line breaks and the encoding are all
// fixed here as well as the values.
TEST(RegisterExport, CoveredLinesAreLeftOutFormulasDefusedAndNoFinalLineBreak) {
    app();
    // The code is set through a static call and is not tied to the rows, so the test sets it
    // itself instead of relying on what another test left.
    HomeCurrency::setCachedCode(std::string("USD"));
    LedgerTransaction bank;
    bank.id = "import-9";
    bank.date = "2024-03-05";
    // A spreadsheet reads a leading equals sign as a formula. The expected bytes put an apostrophe
    // before it, inside the quotes, and double the quotes of the text itself.
    bank.merchant = "=HYPERLINK(\"x\")";
    bank.account = "Checking";
    // The amount is held without a sign even for a charge: 450 is written as -4.50, and only the
    // bank import below carries -450.
    bank.cents = 450;
    bank.bank = true;
    bank.bankImport = BankImport{9, 1, "2024-03-05", bank.merchant, -450, std::nullopt};
    LedgerTransaction covered;
    covered.id = "3-0";
    covered.date = "2024-03-05";
    covered.merchant = "Coffee";
    covered.cents = 450;
    CoveredLine byLine;
    // This 9 is the number in the bank import above. The match ties the statement line to the bank
    // line, so the same charge is not exported twice.
    byLine.importID = 9;
    covered.covered = byLine;
    LedgerTransaction refund;
    refund.id = "3-1";
    // The comma, the quotes and the accented letter each need care in the file: the field is
    // quoted, its inner quotes are doubled and the letter becomes the two bytes C3 A9.
    refund.merchant = "Caf\u00e9, \"refund\"";
    refund.account = "Card";
    refund.cents = 1250;
    // The kind turns the sign: 1250 as a refund is written as 12.50 with no minus.
    refund.kind = CardTransaction::Kind::refund;
    // The order of this list gives the indexes the export is called with: 0 the bank line, 1 the
    // covered line, 2 the refund.
    const PackedTransactions rows({bank, covered, refund}, pagesLocale());
    const QByteArray bytes =
        csvFileData(csvText(TransactionsActions::exportHeader(), TransactionsActions::exportRows(rows, {0, 1, 2}, {})));
    // The first three bytes are the UTF-8 byte order mark. Three indexes went in and two rows come
    // out, and the refund's missing day is written as an empty quoted field.
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF"
                                "\"Date\",\"Description\",\"Account\",\"Type\",\"Amount\",\"Category\",\"Status\"\n"
                                "\"2024-03-05\",\"'=HYPERLINK(\"\"x\"\")\",\"Checking\",\"\",\"-4.50\",\"\","
                                "\"Uncategorized\"\n"
                                "\"\",\"Caf\xC3\xA9, \"\"refund\"\"\",\"Card\",\"\",\"12.50\",\"\",\"Uncategorized\""));
    // Without the bank line the statement line it covered is written.
    EXPECT_EQ(TransactionsActions::exportRows(rows, {1}, {}).size(), 1);
}

// Whether a text stands whole from side to side, within its clip and the view: the last row, cut
// at the table's foot as the rows scroll down, is no text cut at its side.
bool acrossWhole(const test::DrawnText& run, const QRectF& view) {
    // Only left and right are compared, with one pixel allowed on each side: a text ending at 100
    // passes where the room ends at 99.5 and fails where it ends at 98.
    const QRectF within = run.clip.intersected(view);
    return run.box.left() >= within.left() - 1 && run.box.right() <= within.right() + 1;
}

// The sample library's register in the table a window 760 or 800 wide leaves it (less the page's
// margins): the descriptions and the account take the room the date, amount and category leave
// beyond their widest texts, so each stands whole on one line, and the rows keep their height.
// Where the columns run past the table's edge, scrolled to either end, no text or head is drawn
// cut there.
TEST(RegisterTable, NamesStandWholeOnOneLineInANarrowWindow) {
    app();
    HomeCurrency::setCachedCode(std::string("USD"));
    const auto line = [](const std::string& id, const char* merchant, std::int64_t cents, const char* date,
                         std::optional<CardTransaction::BankType> type) {
        LedgerTransaction t;
        t.id = id;
        t.merchant = merchant;
        t.cents = cents;
        t.date = date;
        t.account = "Harborlight Bank \u2022\u20224417";
        t.type = type;
        t.statement = true;
        return TransactionRow::make(t, "USD");
    };
    // As many rows as the sample's, so that the table scrolls down as well, its bar beside the rows.
    std::vector<TransactionRow> rows;
    // Each round adds 0, 1 or 2 to the cents and prefixes the ids, so no two rows are alike. The
    // twelve rows at 52 each need 624, more than the window's height of 600.
    for (const std::int64_t more : {0, 1, 2}) {
        const std::string at = std::to_string(more);
        rows.push_back(line(at + "a", "Greenleaf Market", 4789 + more, "2026-09-27", std::nullopt));
        rows.push_back(
            line(at + "b", "Corner Pizza Co.", 3120 + more, "2026-09-23", CardTransaction::BankType::purchase));
        rows.push_back(line(at + "c", "Larkspur Electric Cooperative", 8412 + more, "2026-09-14", std::nullopt));
        rows.push_back(
            line(at + "d", "Greenleaf Market", 11263 + more, "2026-09-12", CardTransaction::BankType::purchase));
    }
    // The page holds pointers into the vector above, so they are taken only once it is full: a
    // later push_back could move the rows and leave them dangling.
    std::vector<const TransactionRow*> page;
    for (const TransactionRow& row : rows) page.push_back(&row);
    // Declared before the window, the checks and the rows are destroyed after it, so the table
    // never outlives what it points to.
    TransactionsSelection checks;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* table = new TransactionsTable(&checks, &window);
    layout->addWidget(table);
    table->setActions({[](const QString&) {}, {}, [](const QString&) {}});
    table->setPage(page, nullptr);
    window.resize(1200, 600);
    window.show();
    for (const int width : {800, 760}) {
        // The table fills the window, so the widths tried are 752 and 712.
        window.resize(width - 48, 600);
        QScrollBar* sideways = table->horizontalScrollBar();
        // The round before ended scrolled to the far right, so the bar goes back first; the texts
        // collected below are those drawn at the left end.
        sideways->setValue(sideways->minimum());
        // The resize and the repaint must be worked off before the drawn texts and the bar's range
        // are read, or they would still be those of the old width.
        QApplication::processEvents();
        std::vector<QString> texts;
        for (const test::DrawnText& run : test::DrawnTexts::of(table->viewport())) texts.push_back(run.text);
        EXPECT_GT(sideways->maximum(), 0) << width << ": the table does not scroll sideways";
        for (const int at : {sideways->minimum(), sideways->maximum()}) {
            sideways->setValue(at);
            QApplication::processEvents();
            const QRectF port(table->viewport()->rect());
            for (const test::DrawnText& run : test::DrawnTexts::of(table->viewport()))
                EXPECT_TRUE(acrossWhole(run, port))
                    << width << ", scrolled to " << at << ": \"" << run.text.toStdString() << "\" is cut, drawn from "
                    << run.box.left() << " to " << run.box.right() << " in a table " << port.width() << " wide";
            // The heads are drawn in a viewport of their own, so the rows' check above does not
            // reach them.
            const QRectF heads(table->heads()->viewport()->rect());
            for (const test::DrawnText& run : test::DrawnTexts::of(table->heads()->viewport()))
                EXPECT_TRUE(acrossWhole(run, heads))
                    << width << ", scrolled to " << at << ": the head \"" << run.text.toStdString() << "\" is cut";
        }
        for (const char* whole :
             {"Larkspur Electric Cooperative", "Corner Pizza Co.", "Harborlight Bank \u2022\u20224417", "Sep 27, 2026"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromUtf8(whole)), texts.end())
                << width << ": \"" << whole << "\" is not drawn whole on one line; day " << table->columnWidth(1)
                << ", description " << table->columnWidth(2) << ", account " << table->columnWidth(3) << ", category "
                << table->columnWidth(5);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            EXPECT_EQ(table->rowHeight(r), 52) << width << ": row " << r;
            const TransactionRow& row = rows[static_cast<std::size_t>(r)];
            // The day keeps its natural size, within its column if into its trailing padding.
            EXPECT_LE(tabularWidth(appBodyFont(), row.day), table->columnWidth(1) - 16)
                << width << ": " << row.day.toStdString() << " in " << table->columnWidth(1);
            // The amount and the category each keep 32 of their column free, both sides' padding,
            // where the day above gives up only 16.
            EXPECT_TRUE(fitAmount(appLabelFont(), row.amount, table->columnWidth(4) - 32).whole)
                << width << ": " << row.amount.toStdString() << " in " << table->columnWidth(4);
            EXPECT_LE(QFontMetrics(appCaptionFont()).horizontalAdvance(QStringLiteral("Uncategorized")),
                      table->columnWidth(5) - 32)
                << width << ": the category in " << table->columnWidth(5);
        }
    }
}

} // namespace
} // namespace qor::test
