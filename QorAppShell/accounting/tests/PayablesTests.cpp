// The payables table and the small controls of the accounting pages: sort by column position,
// minimum widths, the select's shown title, a row action's unavailable state, a date field's range
// and the current month.

#include "appearance/AppStyle.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "accounting/ledgerkit/PayablesTable.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <QDateEdit>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qor {
namespace {

// In the checks below a missing width marks the column that stretches, and the last flag decides
// whether a click on the title sorts: Vendor, Due and Amount have it, Status and the untitled
// column do not. Tests name columns by position in this list, so reordering it changes what they
// click.
const std::vector<LedgerColumn> billColumns = {{"Vendor", std::nullopt, std::nullopt, false, true},
                                               {"Due", 120, std::nullopt, false, true},
                                               {"Status", 120, std::nullopt, false, false},
                                               {"Amount", 124, std::nullopt, true, true},
                                               {"", 76, std::nullopt, false, false}};

TEST(PayablesTable, MinimumWidthAndTheSortRule) {
    using W = std::vector<std::optional<int>>;
    // Without a stretching column there is no minimum to report, whether the list is empty or all
    // its widths are fixed.
    EXPECT_EQ(PayablesTable::minimumWidth(W{}), std::nullopt);
    EXPECT_EQ(PayablesTable::minimumWidth(W{120, 90}), std::nullopt);
    // The open column counts as 168, so 120 + 90 + 168 = 378. For the bill columns the same rule
    // gives 608.
    EXPECT_EQ(PayablesTable::minimumWidth(W{120, 90, std::nullopt}), 378);
    EXPECT_EQ(PayablesTable::minimumWidth(billColumns), 168 + 120 + 120 + 124 + 76);
    // A click on the sorted column flips its direction; a click on another column starts at true.
    // The last case shows that the false held for column 9 does not carry over to column 0.
    EXPECT_EQ(PayablesSort::clicked(std::nullopt, 3), (PayablesSort{3, true}));
    EXPECT_EQ(PayablesSort::clicked(PayablesSort{3, true}, 3), (PayablesSort{3, false}));
    EXPECT_EQ(PayablesSort::clicked(PayablesSort{3, false}, 3), (PayablesSort{3, true}));
    EXPECT_EQ(PayablesSort::clicked(PayablesSort{9, false}, 0), (PayablesSort{0, true}));
}

// Shows a three-row table in a real, active window, since the tests send it mouse clicks and key
// presses.
class PayablesTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        test::resetShellState();
        rows = new QStandardItemModel(0, 5, &host);
        const QStringList vendors = {"City Power", "Globex Corporation", "M\u00FCller & S\u00F6hne GmbH"};
        for (int i = 0; i < 3; ++i) {
            auto* vendor = new QStandardItem(vendors[i]);
            // The middle row gets no identifier, leaving 10 and 12 as the only ones; the cursor
            // test depends on this gap.
            if (i != 1) vendor->setData(i + 10, LedgerTable::idRole);
            // The zero before the placeholder is fixed text, so the dates run from 2026-03-03 to
            // 2026-03-05 and stay valid only while i + 3 has one digit.
            rows->appendRow({vendor, new QStandardItem(payablesDisplayDate(QStringLiteral("2026-03-0%1").arg(i + 3))),
                             new QStandardItem(), new QStandardItem(ledgerMoneyText(8900 * (i + 1), false)),
                             new QStandardItem()});
        }
        table = new PayablesTable(billColumns, true, &host);
        table->setModel(rows);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(table);
        layout->addStretch(1);
        host.resize(900, 400);
        host.show();
        host.activateWindow();
        // Keyboard focus needs an active window. A failed assertion here also keeps the test body
        // from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    // Clicks 30 pixels in from the column's left edge, in viewport coordinates, which stays inside
    // even the narrowest column, 76 wide.
    void click(int column) {
        QTest::mouseClick(table->heads()->viewport(), Qt::LeftButton, {},
                          QPoint(table->heads()->sectionViewportPosition(column) + 30, 24));
    }

    QWidget host;
    // The model and the table are children of host, which deletes them; nothing here may delete
    // them as well.
    QStandardItemModel* rows;
    PayablesTable* table;
};

TEST_F(PayablesTableTest, SortableTitlesSortByPositionAndTheOthersStayPlain) {
    QSignalSpy changed(table, &PayablesTable::payablesSortChanged);
    table->enablePayablesSort(PayablesSort{7, true});
    EXPECT_EQ(table->heads()->markedColumn(), -1) << "a column past the last marks no head";
    click(3);
    EXPECT_EQ(table->payablesSort(), (PayablesSort{3, true}));
    EXPECT_TRUE(table->heads()->markAlwaysAfter()) << "the chevron follows the title, trailing columns too";
    click(3);
    EXPECT_EQ(table->payablesSort(), (PayablesSort{3, false}));
    // Neither Status nor the untitled column is sortable, so the sort left by the second click on
    // Amount has to survive both clicks.
    click(2);
    click(4);
    EXPECT_EQ(table->payablesSort(), (PayablesSort{3, false})) << "not sortable, not a button";
    click(1);
    EXPECT_EQ(table->payablesSort(), (PayablesSort{1, true}));
    // Two clicks on Amount and one on Due make three signals. Setting the sort in code and
    // clicking the plain titles add none, although the spy was listening from the start.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(PayablesTableTest, TheCursorStepsOverRowsWithoutAnIdentifier) {
    table->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(table->cursor(), QVariant(10));
    QTest::keyClick(table, Qt::Key_Down);
    // Down goes from 10 straight to 12, because the row between them has no identifier to stand
    // on.
    EXPECT_EQ(table->cursor(), QVariant(12));
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(table->cursor(), QVariant(10));
}

TEST(PayablesParts, TheSelectShowsTheChosenTitleOrItsLabel) {
    test::app();
    const std::vector<PopupOption> options = {{"", "No class"}, {"4", "Farm"}, {"4", "Farm again"}, {"9", "Home"}};
    // The selection "7" matches no option, so the control falls back to its label.
    PopupSelect select("Class", std::nullopt, options, "7", 176, 40);
    EXPECT_EQ(select.toolTip(), "Class");
    EXPECT_EQ(select.accessibleName(), "Class");
    select.setSelection("4");
    EXPECT_EQ(select.toolTip(), "Farm") << "the first of two options with one value";
    EXPECT_EQ(select.accessibleName(), "Class: Farm");
    int checked = 0;
    for (QAction* item : select.options()->actions()) checked += item->isChecked() ? 1 : 0;
    // Two options share the value "4", yet only one may carry the check mark.
    EXPECT_EQ(checked, 1);
    QSignalSpy picked(&select, &PopupSelect::selected);
    // Menu actions follow the order of the options, so position 3 is Home. Triggering the action
    // picks it without opening the menu.
    select.options()->actions().at(3)->trigger();
    EXPECT_EQ(select.selection(), "9");
    EXPECT_EQ(picked.count(), 1);

    // The second argument replaces the label in the accessible name only when it is given.
    PopupSelect spoken("Status", QStringLiteral("Bill status"), options, "", 120, 40);
    EXPECT_EQ(spoken.accessibleName(), "Bill status: No class");
    const std::vector<PopupOption> longer = {{"a", "A category name far longer than the control"}};
    PopupSelect wide("Category", std::nullopt, longer, "a", 120, 40);
    EXPECT_GT(wide.sizeHint().width(), 120) << "grows past its width to fit the title";
    EXPECT_LE(wide.sizeHint().width(), 12 + 280 + 8 + 12 + 12);
}

TEST(PayablesParts, ARowActionWithoutAnActionIsDimmedAndSaysWhy) {
    test::app();
    int runs = 0;
    PayablesRowAction action({"pencil", &Theme::accent, "Edit Account", QStringLiteral("Edit the account"),
                              QStringLiteral("Checking"), QStringLiteral("The account is closed")},
                             nullptr);
    EXPECT_FALSE(action.isEnabled());
    EXPECT_EQ(action.toolTip(), "The account is closed");
    EXPECT_EQ(action.accessibleDescription(), "The account is closed");
    EXPECT_EQ(action.accessibleName(), "Edit Account, Checking");
    // A disabled button ignores click(), and nothing is saved up for later: runs ends at 1, from
    // the click after the action is set.
    action.click();
    // Setting an action enables the button, brings back the help text as tool tip and clears the
    // reason from the accessible description.
    action.setAction([&runs] { ++runs; });
    EXPECT_TRUE(action.isEnabled());
    EXPECT_EQ(action.toolTip(), "Edit the account");
    EXPECT_EQ(action.accessibleDescription(), "");
    action.click();
    EXPECT_EQ(runs, 1);
    // With no help text the tool tip falls back to the title, and with no subject the accessible
    // name has no comma part.
    PayablesRowAction plain({"pencil", &Theme::accent, "Edit Account", std::nullopt, std::nullopt, std::nullopt},
                            nullptr);
    EXPECT_EQ(plain.toolTip(), "Edit Account");
    EXPECT_EQ(plain.accessibleName(), "Edit Account");
}

TEST(PayablesParts, DateRangesAndTheCurrentMonth) {
    const QDateTime afternoon(QDate(2026, 3, 5), QTime(15, 30));
    const QDateTime morning(QDate(2026, 3, 1), QTime(9, 0));
    // Times of day are dropped: 9:00 on the 1st becomes the start of that day, and 15:30 on the
    // 5th becomes 23:59:59.
    auto [lower, upper] = PayablesDateField::allowedRange(morning, afternoon);
    EXPECT_EQ(lower, QDate(2026, 3, 1).startOfDay());
    EXPECT_EQ(upper, QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59))) << "the whole of the latest day";
    // With the bounds crossed, the lower one wins and the upper collapses onto it, at the start of
    // the day and not at its end.
    std::tie(lower, upper) = PayablesDateField::allowedRange(afternoon, morning);
    EXPECT_EQ(lower, QDate(2026, 3, 5).startOfDay());
    EXPECT_EQ(upper, lower) << "never inverted";
    std::tie(lower, upper) = PayablesDateField::allowedRange(std::nullopt, std::nullopt);
    EXPECT_LT(lower.date().year(), 1000);
    EXPECT_EQ(upper.date().year(), 9999);

    const auto [start, end] = currentMonthRange(QDateTime(QDate(2026, 12, 17), QTime(13, 0)));
    EXPECT_EQ(start, QDate(2026, 12, 1).startOfDay());
    // The end is the start of the month's last day, unlike the upper bound of allowedRange, which
    // reaches 23:59:59.
    EXPECT_EQ(end, QDate(2026, 12, 31).startOfDay());
    EXPECT_EQ(currentMonthRange(QDateTime(QDate(2028, 2, 29), QTime(1, 0))).second, QDate(2028, 2, 29).startOfDay());
}

// The controls as a person sees them, saved when QOR_SHOTS names a folder.
TEST_F(PayablesTableTest, Screens) {
    if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) GTEST_SKIP() << "set QOR_SHOTS to save the screens";
    auto* controls = new QWidget(&host);
    auto* row = new QHBoxLayout(controls);
    row->addWidget(new PayablesDateField("Start Date", 160, std::nullopt, QDateTime::currentDateTime()));
    row->addWidget(new PayablesTextField("Memo", "What the entry is for", appLabelFont()));
    row->addWidget(new PopupSelect("Class", std::nullopt, {{"", "No class"}, {"4", "Farm"}}, "4", 176, 40), 0,
                   Qt::AlignBottom);
    row->addWidget(makePayablesBadge("Overdue", std::function<QColor()>(&Theme::destructive)), 0, Qt::AlignBottom);
    row->addWidget(makePayablesBadge("Draft", std::nullopt), 0, Qt::AlignBottom);
    row->addWidget(
        new PayablesRowAction({"pencil", &Theme::accent, "Edit", std::nullopt, std::nullopt, std::nullopt}, [] {}), 0,
        Qt::AlignBottom);
    // The same action without a handler, placed beside the working one to show the dimmed state.
    row->addWidget(
        new PayablesRowAction({"pencil", &Theme::accent, "Edit", std::nullopt, std::nullopt, std::nullopt}, nullptr), 0,
        Qt::AlignBottom);
    row->addWidget(makePayablesNewButton("Add Bill\u2026", [] {}), 0, Qt::AlignBottom);
    // The cast relies on SetUp having given host a QVBoxLayout; index 0 puts the controls above
    // the table.
    static_cast<QVBoxLayout*>(host.layout())->insertWidget(0, controls);
    table->enablePayablesSort(PayablesSort{3, false});
    const QDir folder(qEnvironmentVariable("QOR_SHOTS"));
    // Pending layout and style events must run before each grab, or the picture could show the
    // state before the change.
    QApplication::processEvents();
    host.grab().save(folder.filePath("payables-light.png"));
    AppAppearances::apply(AppAppearance::dark);
    QApplication::processEvents();
    host.grab().save(folder.filePath("payables-dark.png"));
    // The appearance is set for the whole application, so light is put back for whatever runs
    // next.
    AppAppearances::apply(AppAppearance::light);
}

} // namespace
} // namespace qor
