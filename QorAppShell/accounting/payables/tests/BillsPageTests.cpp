// The Bills section on a real library: filters by status and vendor, empty states, order,
// opening a bill's detail and the notice that keeps a changed bill in sight.

#include "appcore/AppTasks.h"
#include "accounting/payables/BillsPage.h"
#include "guitesting/BillsTestSupport.h"
#include "guitesting/LongWrite.h"
#include "controls/Banner.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "accounting/ledgerkit/LedgerPager.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "accounting/payables/PayablesBillDetail.h"
#include "guitesting/DrawnTexts.h"
#include "states/LoadedView.h"
#include "guitesting/PageScreens.h"
#include <store/books/BookRecordStore.h>
#include <store/money/DueEventStore.h>

#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace qor {
namespace {

using test::BillsTest;

// Opens the Bills page on a real library and reads it the way a person would, by its rows and
// clicks. The ids of the sample bills are 0 until addBills has stored them.
class BillsPageTest : public BillsTest {
protected:
    BillsPage* openPage() {
        hearEarlierCommits();
        page = show(new BillsPage([this](std::int64_t id) { opened.push_back(id); }), {1300, 900});
        // An ASSERT cannot be used here, since it returns without a value and this function
        // returns the page. A failed load is noted and the test goes on.
        EXPECT_TRUE(waitForLoad(page));
        settle();
        return page;
    }
    std::vector<QString> refs() const {
        std::vector<QString> out;
        for (const PayablesBill& bill : page->shownBills()) out.push_back(QString::fromStdString(bill.ref));
        return out;
    }
    // The shown rows' ids, detail rows left out.
    std::vector<std::int64_t> rowIDs() const {
        // Covers the rows of the current page of the table, at most fifty, while shownBills holds
        // the whole filtered list across its pages.
        std::vector<std::int64_t> out;
        for (int r = 0; r < page->table()->model()->rowCount(); ++r) {
            const QVariant id = page->table()->model()->index(r, 0).data(LedgerTable::idRole);
            if (id.isValid()) out.push_back(id.toLongLong());
        }
        return out;
    }
    void clickRow(std::int64_t id) {
        for (int r = 0; r < page->table()->model()->rowCount(); ++r)
            if (page->table()->model()->index(r, 0).data(LedgerTable::idRole).toLongLong() == id) {
                // The click lands in the middle of the row's third cell, in the viewport's own
                // coordinates, so the row has to be within the visible part of the table.
                const QRect cell = page->table()->visualRect(page->table()->model()->index(r, 2));
                QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {}, cell.center());
                return;
            }
        // Reached when no row has the id, for instance because a filter hides the bill or it is on
        // another page of the table.
        ADD_FAILURE() << "no row " << id;
    }
    // An invoice with its own reference, not yet due.
    std::int64_t billWith(const std::string& reference, const std::string& vendor, std::int64_t cents) {
        // A due day in 2099 keeps the bill from turning overdue, on whatever day the tests run.
        DocumentCard card = test::billCard("invoice", cents, "2026-03-18", vendor, "2099-03-31");
        card.reference = reference;
        return test::savedCard(*store, reference + ".pdf", card);
    }
    // Overdue, partly paid, paid, dismissed, a credit and one without a due day.
    void addBills() {
        // This bill and the next are unpaid, with due days in March 2026 that have passed, which
        // makes them the two overdue ones.
        stadtwerke = addBill("Stadtwerke März.pdf", "utility_bill", 8450, "2026-03-01", "Stadtwerke", "2026-03-20");
        atelier = addBill("Rechnung 2026-114.pdf", "invoice", 120000, "2026-03-02", "Atelier Sø", "2026-03-16");
        // The far due day keeps this bill out of Overdue, and the 1000 of 4999 cents recorded next
        // make it partly paid, with 3999 left.
        partly = addBill("Telekom.pdf", "utility_bill", 4999, "2026-03-03", "Telekom", "2099-01-01");
        recordBillPayment(bill(partly), 1000, "2026-03-05", *store);
        paid = addBill("Versicherung.pdf", "invoice", 30000, "2026-01-10", "Allianz", "2026-02-01");
        store->dueEvents().markBillPaid(true, paid, "2026-02-01");
        dismissed = addBill("Spende.pdf", "invoice", 5000, "2026-01-11", "Tierheim", "2026-02-01");
        // Dismissing is a state of the Calendar event, stored under the document and its due day;
        // the bill itself stays as it is.
        EventState state(EventStatus::dismissed);
        store->dueEvents().saveEventState(state, {dismissed, "2026-02-01"}, std::nullopt);
        // A negative total makes this a credit. Although its due day has passed, it is listed
        // under All and not under Overdue, Unpaid or Paid.
        credit = addBill("Gutschrift.pdf", "invoice", -2500, "2026-02-15", "Stadtwerke", "2026-03-01");
        // Without a due day a bill cannot be overdue, so this is the one found under Unpaid.
        undated = addBill("Hausmeister.pdf", "invoice", 7000, "2026-02-20", "Hausmeister Ødegaard");
    }

public:
    // These members are public because ChipsAndVendorFilterTheBills takes pointers to them as
    // &BillsPageTest::name. C++ refuses that for protected members in a class derived from the
    // fixture, which is what TEST_F makes.
    BillsPage* page = nullptr;
    std::vector<std::int64_t> opened;
    std::int64_t stadtwerke = 0, atelier = 0, partly = 0, paid = 0, dismissed = 0, credit = 0, undated = 0;
};

TEST_F(BillsPageTest, ChipsAndVendorFilterTheBills) {
    addBills();
    // Two saved vendors for the picker: Tierheim has a bill but is inactive, and Kanzlei Weiß is
    // active but has no bill. The first must be missing from the picker and the second offered.
    store->bookRecords().saveVendor(Vendor{0, "Tierheim", std::nullopt, std::nullopt, false, false});
    store->bookRecords().saveVendor(Vendor{0, "Kanzlei Weiß", std::nullopt, std::nullopt, false, true});
    openPage();
    const struct {
        const char* filter;
        const char* vendor;
        std::vector<std::int64_t BillsPageTest::*> bills;
    } cases[] = {
        {"All",
         "all",
         {&BillsPageTest::undated, &BillsPageTest::credit, &BillsPageTest::partly, &BillsPageTest::atelier,
          &BillsPageTest::stadtwerke, &BillsPageTest::dismissed, &BillsPageTest::paid}},
        {"Overdue", "all", {&BillsPageTest::atelier, &BillsPageTest::stadtwerke}},
        {"Overdue", "Stadtwerke", {&BillsPageTest::stadtwerke}},
        {"All", "Stadtwerke", {&BillsPageTest::credit, &BillsPageTest::stadtwerke}},
        {"Partly Paid", "all", {&BillsPageTest::partly}},
        {"Unpaid", "all", {&BillsPageTest::undated}},
        {"Paid", "all", {&BillsPageTest::paid}},
        {"Paid", "Telekom", {}},
    };
    for (const auto& c : cases) {
        // Filter and vendor are both set for each case, since either would otherwise carry over
        // from the case before. A bill has to pass both to be shown.
        page->setFilter(QString::fromUtf8(c.filter));
        page->setVendor(QString::fromUtf8(c.vendor));
        std::vector<std::int64_t> expected;
        for (auto member : c.bills) expected.push_back(this->*member);
        std::vector<std::int64_t> shownIDs = rowIDs();
        // Both lists are sorted because this test is about which bills are shown;
        // SortingAndOpeningBills checks their order.
        std::sort(shownIDs.begin(), shownIDs.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shownIDs, expected) << c.filter << " " << c.vendor;
        EXPECT_EQ(page->emptyState() != nullptr, expected.empty()) << c.filter << " " << c.vendor;
    }
    // Holds because the last case, Paid with Telekom, matches no bill. A case added after it that
    // has bills would break these checks.
    ASSERT_TRUE(page->emptyState());
    EXPECT_TRUE(page->emptyState()->findChild<QLabel*>());
    QStringList titles;
    // The picker joins the vendors of the bills with the saved ones: Stadtwerke is known here from
    // its bills alone.
    for (QAction* action : page->vendorPicker()->options()->actions()) titles << action->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Kanzlei Weiß"))) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Stadtwerke")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Tierheim"))) << "an inactive vendor is not offered";
    EXPECT_EQ(titles.first(), QStringLiteral("All Vendors"));
}

// 120 bills fill two pages of fifty and a third of twenty. The vendor is Telekom where the index
// divides by 7, from 0 to 119, which gives 18 bills.
TEST_F(BillsPageTest, ManyBillsShowFiftyAtATimeAndANewFilterStartsAtTheFirstPage) {
    for (int i = 0; i < 120; ++i)
        addBill("Rechnung " + std::to_string(i) + ".pdf", "invoice", 1000 + i, "2026-02-01",
                i % 7 == 0 ? "Telekom" : "Stadtwerke", "2099-01-01");
    openPage();
    // The list is copied before the filter changes and spans all three pages, so it can tell what
    // each page of the table should hold.
    const std::vector<PayablesBill> all = page->shownBills();
    ASSERT_EQ(all.size(), 120u);
    ASSERT_TRUE(page->pagerStrip()->isVisible());
    const auto idsOf = [&](std::size_t from, std::size_t count) {
        std::vector<std::int64_t> ids;
        for (std::size_t i = from; i < from + count; ++i) ids.push_back(all[i].id);
        return ids;
    };
    EXPECT_EQ(rowIDs(), idsOf(0, 50));
    QTest::mouseClick(page->pagerStrip()->nextButton(), Qt::LeftButton);
    QTest::mouseClick(page->pagerStrip()->nextButton(), Qt::LeftButton);
    // Pages count from 0, so two clicks on Next lead to page 2, the third, with the bills from
    // index 100 to 119.
    EXPECT_EQ(page->page(), 2);
    EXPECT_EQ(rowIDs(), idsOf(100, 20));
    EXPECT_EQ(page->pagerStrip()->rangeText(), LedgerPager::rangeText(2, 50, 120));

    page->setVendor(QStringLiteral("Telekom"));
    // The 18 Telekom bills have no third page, so staying on page 2 would show an empty table.
    EXPECT_EQ(page->page(), 0);
    EXPECT_EQ(rowIDs().size(), 18u);
    // 18 bills fit on one page of fifty, so there is nothing to turn and the strip hides.
    EXPECT_FALSE(page->pagerStrip()->isVisible());
}

TEST_F(BillsPageTest, ANarrowWindowPutsTheVendorPickerUnderTheChips) {
    addBills();
    // Built here and not by openPage, which shows the page 1,300 pixels wide, where the layout
    // tested here would not come up.
    page = show(new BillsPage([](std::int64_t) {}), {480, 900});
    ASSERT_TRUE(waitForLoad(page));
    settle();
    // The chips and the picker are placed within different parents, so both are mapped to the page
    // before they are compared.
    const QRect chips(page->filterChips()->mapTo(page, QPoint()), page->filterChips()->size());
    const QRect picker(page->vendorPicker()->mapTo(page, QPoint()), page->vendorPicker()->size());
    EXPECT_LE(picker.right(), page->width());
    // A QRect's bottom() is its last row of pixels, top + height - 1, so a picker placed directly
    // under the chips passes.
    EXPECT_GE(picker.top(), chips.bottom());
    // Its whole outline shows: the picker keeps the height it was made with inside the row.
    const QWidget* row = page->vendorPicker()->parentWidget()->parentWidget();
    const QRect inRow(page->vendorPicker()->mapTo(row, QPoint()), page->vendorPicker()->size());
    EXPECT_TRUE(row->rect().contains(inRow)) << inRow.bottom() << " in a row " << row->height() << " high";
}

// The window's first size, 1,280 pixels, less the 240 of the open sidebar, with enough bills that
// the page scrolls; then a window 760 wide, where the table scrolls sideways but every row stays
// one line.
TEST_F(BillsPageTest, TheTableFitsBesideTheSidebarAndKeepsItsRowsToOneLineWhenNarrow) {
    // A name far wider than the vendor column, and amounts of over a million, so that the columns
    // compete for the width.
    const std::string longVendor = "Stadtwerke München Energie- und Wasserversorgung GmbH & Co. KG Niederlassung Süd";
    for (int i = 0; i < 24; ++i)
        addBill("Jahresabrechnung Strom und Gas " + std::to_string(i) + ".pdf", "utility_bill", 123456789 + i,
                "2026-02-01", i % 2 ? longVendor : "Telekom", "2026-09-30");
    page = show(new BillsPage([](std::int64_t) {}), {1040, 900});
    ASSERT_TRUE(waitForLoad(page));
    settle();
    LedgerTable* table = page->table();
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // Checked first because the scroll bar narrows the table. Without it, the check that the
    // columns fit would pass too easily.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page scrolls, its scroll bar taking its width";
    EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());

    // The window is resized, not the page, so the new width reaches the table through the layouts
    // as it does in use.
    window->resize(760, 900);
    settle();
    EXPECT_GT(table->horizontalHeader()->length(), table->viewport()->width());
    for (int r = 0; r < table->model()->rowCount(); ++r) EXPECT_EQ(table->rowHeight(r), 48) << "row " << r;
    // The amounts keep their columns whole; the vendor gives way and says itself in its tooltip.
    EXPECT_EQ(table->columnWidth(4), 132);
    EXPECT_EQ(table->columnWidth(5), 132);
    const QFontMetrics body(appBodyFont());
    const QString total = table->model()->index(0, 4).data().toString();
    // 132 pixels less 16 of padding on either side leave 100 for the amount, which must fit in
    // them uncut.
    EXPECT_TRUE(fitAmount(appBodyFont(), total, 132 - 32).whole) << total.toStdString();
    // Makes sure that the name really is too wide for its column; otherwise the tooltip check
    // below would prove little.
    EXPECT_GT(body.horizontalAdvance(QString::fromStdString(longVendor)), table->columnWidth(1) - 32);
    // The row is looked up by its text, so the test does not depend on the sort order. The model
    // holds the whole name even where the table draws it cut.
    int longRow = 0;
    while (longRow < table->model()->rowCount() &&
           table->model()->index(longRow, 1).data().toString() != QString::fromStdString(longVendor))
        ++longRow;
    ASSERT_LT(longRow, table->model()->rowCount());
    EXPECT_EQ(table->model()->index(longRow, 1).data(Qt::ToolTipRole).toString(), QString::fromStdString(longVendor));
}

// A bill's reference is given the room it needs before the vendor takes the rest, and a row of the
// table draws its reference and vendor after a payment recorded from its detail as before it.
TEST_F(BillsPageTest, ReferencesStandWholeAndEveryRowIsDrawnAfterAPayment) {
    const std::int64_t plumbing = billWith("Plumbing Invoice 2026-0318", "Hansen Plumbing", 48000);
    billWith("Electric 2026-03", "Stadtwerke", 8450);
    billWith("Garden Care Spring 2026-0402", "Grün & Söhne Gartenbau", 15000);
    hearEarlierCommits();
    // The application's window at its first size, less the sidebar.
    page = show(new BillsPage([](std::int64_t) {}), {1040, 900});
    ASSERT_TRUE(waitForLoad(page));
    settle();
    const auto drawnRows = [&] {
        // Lets waiting repaints and layout changes run first, so the texts read are those of the
        // current state.
        QApplication::processEvents();
        std::vector<QString> texts;
        for (const test::DrawnText& run : test::DrawnTexts::of(page->table()->viewport())) texts.push_back(run.text);
        return texts;
    };
    // Whole, or its start with an ellipsis after it.
    const auto shows = [](const std::vector<QString>& texts, const QString& full) {
        // chopped(1) takes off the ellipsis and the rest must begin the full text, so a name cut
        // in its middle fails. The size test asks for at least four letters before the ellipsis:
        // "Hans…" passes and "Han…" does not.
        return std::any_of(texts.begin(), texts.end(), [&](const QString& t) {
            return t == full || (t.endsWith(QChar(0x2026)) && t.size() > 4 && full.startsWith(t.chopped(1)));
        });
    };
    const auto expectEveryRow = [&](const char* when) {
        const std::vector<QString> texts = drawnRows();
        for (const PayablesBill& b : page->shownBills()) {
            const QString ref = QString::fromStdString(b.ref), vendor = QString::fromStdString(b.vendor);
            EXPECT_TRUE(shows(texts, ref)) << when << ": \"" << b.ref << "\" is not drawn, or cut in its middle";
            EXPECT_TRUE(shows(texts, vendor)) << when << ": the vendor of \"" << b.ref << "\" is not drawn";
        }
        // Stricter than the check in the loop: this reference must be drawn to its last character,
        // with no ellipsis allowed.
        EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("Plumbing Invoice 2026-0318")), texts.end())
            << when << ": a reference of 26 characters is not drawn whole";
    };
    // The state before a payment is checked too, so a failure later on can be laid to the payment
    // and not to the first drawing.
    expectEveryRow("at first");

    // A part payment, then the rest, each from the bill's open detail.
    for (const auto& [typed, paid] : {std::pair{QStringLiteral("200.00"), 20000}, {QStringLiteral("280.00"), 48000}}) {
        // toggle closes a detail that is already open, so it is called just when there is none,
        // whether or not the detail outlived the reload after the first payment.
        if (!page->detail()) page->toggle(plumbing);
        ASSERT_TRUE(page->detail() && page->detail()->recordButton());
        QTest::mouseClick(page->detail()->recordButton(), Qt::LeftButton);
        auto* sheet = qobject_cast<BillPaymentSheet*>(page->detail()->paymentSheet());
        ASSERT_TRUE(sheet);
        sheet->amountField()->setText(typed);
        QSignalSpy saved(sheet, &BillPaymentSheet::saveFinished);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(saved.wait(30000)) << "the payment was never stored";
        // The sheet is finished once the payment is stored, but the page reads the bills again
        // after that. The wait is for the page's own sum, which is cumulative: 20000 cents, then
        // 20000 + 28000 = 48000.
        ASSERT_TRUE(test::waitFor(
            [&, paid = paid] {
                for (const PayablesBill& b : page->bills().value_or(std::vector<PayablesBill>{}))
                    if (b.id == plumbing) return b.shownPaidCents() == paid;
                return false;
            },
            30000))
            << "the page never showed " << paid << " paid";
        settle();
        expectEveryRow(paid == 20000 ? "after a part payment" : "after the rest");
    }
}

// In a window 800 or 760 wide, where the table scrolls sideways anyway, the names take the room the
// dates, amounts and status leave beyond their widest texts and the table widens for the rest, so
// that no name of the sample bills is cut; the amounts and heads stay whole.
TEST_F(BillsPageTest, TheNamesTakeTheRoomTheOtherColumnsLeave) {
    billWith("Electric bill, September 2026", "Larkspur Electric Cooperative", 8412);
    billWith("Phone bill, September 2026", "Pinecrest Wireless", 6540);
    billWith("Auto insurance renewal, October 2026", "Meridian Auto Insurance", 61200);
    hearEarlierCommits();
    page = show(new BillsPage([](std::int64_t) {}), {1040, 900});
    ASSERT_TRUE(waitForLoad(page));
    settle();
    LedgerTable* table = page->table();
    for (const int width : {800, 760}) {
        window->resize(width, 900);
        // The columns get their new widths once the layout has settled; measuring earlier would
        // read those of the width before.
        settle();
        std::vector<QString> drawn;
        // Reads the texts as painted. A name cut with an ellipsis would not equal the full one, so
        // the search below also proves that it is whole.
        for (const test::DrawnText& run : test::DrawnTexts::of(table->viewport())) drawn.push_back(run.text);
        for (const char* whole :
             {"Electric bill, September 2026", "Larkspur Electric Cooperative", "Phone bill, September 2026",
              "Pinecrest Wireless", "Auto insurance renewal, October 2026", "Meridian Auto Insurance"})
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), QString::fromUtf8(whole)), drawn.end())
                << width << ": \"" << whole << "\" is not drawn whole; vendor column " << table->columnWidth(1)
                << ", total column " << table->columnWidth(4);
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            // None of these bills has a payment, so the balance equals the total and the same text
            // serves to measure column 5, in the label font its amounts are checked with.
            const QString total = table->model()->index(r, 4).data().toString();
            EXPECT_TRUE(fitAmount(appBodyFont(), total, table->columnWidth(4) - 32).whole)
                << width << ": " << total.toStdString() << " in " << table->columnWidth(4);
            EXPECT_TRUE(fitAmount(appLabelFont(), total, table->columnWidth(5) - 32).whole)
                << width << ": the balance " << total.toStdString() << " in " << table->columnWidth(5);
        }
        // Columns 2 to 6 must each hold their title in the 12-point medium font plus 16 pixels on
        // both sides. Columns 0 and 1, the names, are covered by the drawn texts above.
        for (int c = 2; c < 7; ++c)
            EXPECT_GE(table->columnWidth(c),
                      2 * 16 + QFontMetrics(appFont(12, QFont::Medium))
                                   .horizontalAdvance(table->columns()[static_cast<std::size_t>(c)].title))
                << width << ": the head of column " << c << " is cut";
    }
}

// Whether assistive technology, walking down from the interface, meets an element of that role and name.
bool heard(QAccessibleInterface* at, QAccessible::Role role, const QString& name, int depth = 0) {
    // An interface may hand out a null child, and the limit of 40 levels ends the walk if the tree
    // is very deep or loops back on itself.
    if (!at || depth > 40) return false;
    // An invisible element does not count as heard, but the walk still goes on to its children.
    if (at->role() == role && at->text(QAccessible::Name) == name && !at->state().invisible) return true;
    for (int i = 0; i < at->childCount(); ++i)
        if (heard(at->child(i), role, name, depth + 1)) return true;
    return false;
}

// An opened bill's buttons are heard from the window down, beside the table's rows.
TEST_F(BillsPageTest, AnOpenedBillsButtonsAreReachedByAssistiveTechnology) {
    addBills();
    openPage();
    // The partly paid bill still has a balance and is not settled, so its detail offers Record
    // Payment as well as Mark Paid.
    page->toggle(partly);
    ASSERT_TRUE(page->detail());
    settle();
    const QString ref = QString::fromStdString(page->detail()->shownBill().ref);
    // The walk starts at the window, not at the detail: buttons that exist but are not linked into
    // the tree above them would be missed by a screen reader too.
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
    for (const QString& button : {QStringLiteral("Record Payment\u2026"), QStringLiteral("Mark Paid, ") + ref,
                                  QStringLiteral("Open Document, ") + ref})
        EXPECT_TRUE(heard(root, QAccessible::PushButton, button)) << button.toStdString() << " is not heard";
}

TEST_F(BillsPageTest, EmptyLibrarySaysSo) {
    openPage();
    ASSERT_TRUE(page->emptyState());
    QStringList texts;
    for (QLabel* label : page->emptyState()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No bills")));
    // The one entry left is All Vendors, since there are neither bills nor saved vendors to add.
    EXPECT_EQ(page->vendorPicker()->options()->actions().size(), 1);
}

TEST_F(BillsPageTest, SortingAndOpeningBills) {
    addBills();
    openPage();
    // Column 3 is the due day, here in ascending order, so the bill without one comes before the
    // earliest date.
    page->setSort(PayablesSort{3, true});
    ASSERT_FALSE(page->shownBills().empty());
    EXPECT_EQ(page->shownBills().front().id, undated) << "no due day sorts first";
    // Column 5 is the balance, here from the largest down. Atelier Sø owes 120000 cents, more than
    // the other bills.
    page->setSort(PayablesSort{5, false});
    EXPECT_EQ(page->shownBills().front().id, atelier);

    clickRow(stadtwerke);
    EXPECT_EQ(page->expandedBill(), std::optional<std::int64_t>(stadtwerke));
    ASSERT_TRUE(page->detail());
    EXPECT_EQ(page->detail()->shownBill().id, stadtwerke);
    // An opened detail sits in a table row of its own, which carries no id; that is how it is told
    // apart from the bills' rows.
    int detailRow = -1;
    for (int r = 0; r < page->table()->model()->rowCount(); ++r)
        if (!page->table()->model()->index(r, 0).data(LedgerTable::idRole).isValid()) detailRow = r;
    // At least 1, because the detail stands under its bill's row, which the next line reads at
    // detailRow - 1.
    ASSERT_GE(detailRow, 1);
    EXPECT_EQ(page->table()->model()->index(detailRow - 1, 0).data(LedgerTable::idRole).toLongLong(), stadtwerke);
    EXPECT_EQ(page->table()->rowHeight(detailRow), page->detail()->height() + 32)
        << "the detail row takes the detail's height";
    EXPECT_GE(page->detail()->height(), page->detail()->minimumSizeHint().height());
    // A click on another bill moves the detail there, so one bill is open at a time; a second
    // click on the same bill closes it.
    clickRow(atelier);
    EXPECT_EQ(page->expandedBill(), std::optional<std::int64_t>(atelier));
    EXPECT_EQ(page->detail()->shownBill().id, atelier);
    clickRow(atelier);
    EXPECT_FALSE(page->expandedBill());
    EXPECT_FALSE(page->detail());

    // The same by keyboard: the row is selected by its bill's id, and Return opens it as a click
    // would.
    page->table()->selectRow(QVariant(static_cast<qlonglong>(partly)));
    QTest::keyClick(page->table(), Qt::Key_Return);
    EXPECT_EQ(page->expandedBill(), std::optional<std::int64_t>(partly));
    QTest::mouseClick(page->detail()->openButton(), Qt::LeftButton);
    // The detail's Open Document button reaches the callback given to the page, with the bill's
    // document id.
    EXPECT_EQ(opened, (std::vector<std::int64_t>{partly}));
}

TEST_F(BillsPageTest, AMarkedBillStaysInSightUntilTheNoticeGoes) {
    addBills();
    openPage();
    // Under Overdue, a bill just marked paid no longer matches the filter. That it stays on screen
    // is therefore owed to the notice.
    page->setFilter(QStringLiteral("Overdue"));
    page->toggle(stadtwerke);
    QTest::mouseClick(page->detail()->markButton(), Qt::LeftButton);
    // The notice is awaited before the load, so that what is checked next is the page read again
    // after the mark and not the one before it.
    ASSERT_TRUE(test::waitFor([&] { return page->currentNotice().has_value(); }, 10000));
    ASSERT_TRUE(waitForLoad(page));
    settle();
    EXPECT_EQ(page->bills()->size(), 7u);
    const auto shownIDs = rowIDs();
    EXPECT_NE(std::find(shownIDs.begin(), shownIDs.end(), stadtwerke), shownIDs.end());
    EXPECT_EQ(page->detail()->markButton()->text(), QStringLiteral("Mark Unpaid")) << "the detail was built again";
    // The custody event tells what the mark paid, on which day, for which due day.
    const SQLRows marked = store->database().withConnection([&](const SQLConnection& c) {
        // The newest event is taken by its sequence. The amounts are compared as text, so the
        // cents are expected as "8450".
        return c.query("SELECT json_extract(payload, '$.cents'), json_extract(payload, '$.date'),\n"
                       "    json_extract(payload, '$.due_date') FROM custody_events\n"
                       "WHERE document_id = ?1 AND type = 'bill_marked_paid' ORDER BY sequence DESC LIMIT 1",
                       {stadtwerke});
    });
    ASSERT_EQ(marked.size(), 1u);
    // Nothing was paid on this bill before, so the mark stands for the full 8450 cents, with today
    // as the day of payment and March 20 as the due day.
    EXPECT_EQ(marked[0], (SQLRow{"8450", QDate::currentDate().toString(Qt::ISODate).toStdString(), "2026-03-20"}));
    ASSERT_TRUE(page->noticeBanner());
    EXPECT_EQ(page->noticeBanner()->spokenText().contains(QStringLiteral("Marked paid.")), true);

    // Undo from the notice reopens it and clears the notice.
    auto* undoButton = page->noticeBanner()->findChild<QPushButton*>(QStringLiteral("bills.noticeUndo"));
    ASSERT_TRUE(undoButton && undoButton->isEnabled());
    QTest::mouseClick(undoButton, Qt::LeftButton);
    // The undo is stored in the background; the notice goes when it is done, so the event row is
    // read after that.
    ASSERT_TRUE(test::waitFor([&] { return !page->currentNotice(); }, 10000));
    EXPECT_EQ(eventRow(stadtwerke, "2026-03-20")[0], SQLValue("pending"));

    // Dismiss lets the filter hide the bill again.
    page->setNotice(BillNotice{paid, QStringLiteral("Marked paid.")});
    const auto noticed = rowIDs();
    EXPECT_NE(std::find(noticed.begin(), noticed.end(), paid), noticed.end());
    QTest::mouseClick(page->noticeBanner()->findChild<QPushButton*>(QStringLiteral("bills.noticeDismiss")),
                      Qt::LeftButton);
    EXPECT_FALSE(page->noticeBanner());
    const auto afterDismiss = rowIDs();
    // With the notice gone, the filter applies again at once, without another load.
    EXPECT_EQ(std::find(afterDismiss.begin(), afterDismiss.end(), paid), afterDismiss.end());
}

// The bills load while a long write holds the library lane; a bill marked paid meanwhile shows
// paid once the mark is stored behind it.
TEST_F(BillsPageTest, TheBillsLoadBesideALongWriteAndAMarkStoredBehindItShows) {
    addBills();
    hearEarlierCommits();
    // Keeps the library lane busy until end() is called. The load below has to finish in the
    // meantime, which shows that reading does not wait for the lane.
    test::LongWrite write;
    ASSERT_TRUE(write.holds());
    page = show(new BillsPage([](std::int64_t) {}), {1300, 900});
    ASSERT_TRUE(waitForLoad(page));
    ASSERT_TRUE(page->bills());
    EXPECT_EQ(page->bills()->size(), 7u);
    page->toggle(stadtwerke);
    // This mark has to queue behind the long write, so nothing about it is checked until that
    // write has ended.
    QTest::mouseClick(page->detail()->markButton(), Qt::LeftButton);
    // Must come before the wait: while the lane is held the mark cannot be stored, and the wait
    // would run out.
    write.end();
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (const PayablesBill& b : page->bills().value_or(std::vector<PayablesBill>{}))
                if (b.id == stadtwerke) return b.settled;
            return false;
        },
        10000));
    EXPECT_EQ(eventRow(stadtwerke, "2026-03-20")[0], SQLValue("completed"));
}

TEST_F(BillsPageTest, AFailedLoadSaysSoAndTriesAgain) {
    addBills();
    openPage();
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    // The load on the closed library fails but still finishes, which is what waitForLoad waits
    // for.
    page->reload();
    ASSERT_TRUE(waitForLoad(page));
    // A failed load leaves no value at all, unlike an empty library, which gives an empty list and
    // the "No bills" state.
    EXPECT_FALSE(page->bills());
    // The view has switched away from the part that holds the table, so bills from the earlier
    // load are not left on screen as if they were current.
    EXPECT_NE(page->loadedView()->current(), page->table()->parentWidget());
    QStringList texts;
    for (QLabel* label : page->loadedView()->current()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Couldn\u2019t read the bills"))) << texts.join(" | ").toStdString();
    // The vendors of the earlier load are gone from the picker as well; All Vendors alone remains.
    EXPECT_EQ(page->vendorPicker()->options()->actions().size(), 1);

    QPushButton* retry = nullptr;
    for (QPushButton* button : page->loadedView()->current()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Try Again")) retry = button;
    ASSERT_TRUE(retry);
    // The library is still closed, so this shows that the button starts another load and that it
    // finishes, not that it succeeds.
    QSignalSpy loaded(page, &BillsPage::loadFinished);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(loaded.wait(60000)) << "Try Again reads the bills again";
}

// Runs on the same fixture, with the means to take pictures of the window added.
class BillsScreens : public test::PageScreens<BillsPageTest> {};

TEST_F(BillsScreens, BillsWithChipsAndAnOpenedBill) {
    addBills();
    DocumentCard card;
    card.type = DocumentKind::utilityBill;
    // The amounts add up as on a real bill: items of 9360 and 640 cents make 10000, and 1900 of
    // tax bring it to 11900.
    card.totalCents = 11900;
    card.taxCents = 1900;
    card.date = CardDay::fromText("2026-03-04");
    card.dueDate = CardDay::fromText("2026-04-01");
    card.issuer = "Stadtwerke München";
    card.reference = "RE-2026-0311";
    card.category = "Utilities";
    card.currency = "USD";
    card.items = {{"Arbeitspreis Strom 312 kWh", 312, 9360, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt},
                  {"Grundpreis März", std::nullopt, 640, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, std::string("Fees")}};
    const std::int64_t detailed = test::savedCard(*store, "Stadtwerke München März.pdf", card);
    // 4000 of 11900 cents are paid, so the pictures show a payment in the detail and 7900 still
    // owed, which keeps Record Payment on offer.
    recordBillPayment(bill(detailed), 4000, "2026-03-10", *store);
    openPage();
    shootThree(window.get(), QStringLiteral("bills-list"));
    // A window 1,400 pixels wide less the 240 of the open sidebar.
    window->resize(1160, window->height());
    shoot(window.get(), QStringLiteral("bills-list-sidebar"));
    // Back to the width openPage gave it, so the pictures of the detail match those of the list.
    window->resize(1300, window->height());
    page->toggle(detailed);
    shootThree(window.get(), QStringLiteral("bills-detail"));
    QTest::mouseClick(page->detail()->recordButton(), Qt::LeftButton);
    auto* sheet = page->detail()->paymentSheet();
    ASSERT_TRUE(sheet);
    shoot(sheet, QStringLiteral("bills-record-light"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(sheet, QStringLiteral("bills-record-dark"));
    // The appearance applies to the whole application, so light is put back before the test ends,
    // or later tests would run in dark.
    AppAppearances::apply(AppAppearance::light);
    sheet->reject();
}

} // namespace
} // namespace qor
