// The report builder's table and settings strip as drawn: column titles, the label column fixed
// beside amounts that scroll from their trailing end, rows in step, the total row, the empty
// report, and the controls' adjustments.

#include "accounting/ledgerreports/LedgerReportControls.h"
#include "accounting/ledgerreports/LedgerReportTable.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>

#include <QAccessible>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Checks the report table and the settings strip on their own, with grids built by hand and no
// books behind them. A grid goes in through setGrid, which fills the model; the label view and the
// amount view then show its rows side by side, and the tests compare model texts, spoken names and
// pixel positions of the two. The strip works on a settings object it shares with the test: a
// choice in a control is written there, and a change made there from outside shows after refresh.
// Both fixtures need the application and a fixed home currency before the first widget is made.
LedgerReportGrid rentGrid(bool total) {
    LedgerReportGrid grid;
    grid.columns = {"2025-01", "2025-02", "Total"};
    grid.rows = {{"Revenue: Sales", {500000, 0, 500000}}, {"Expense: Rent", {-120000, -120000, -240000}}};
    grid.heading = "Category";
    grid.showsTotal = total;
    return grid;
}

// Thirty months and a total: wider than any window here.
LedgerReportGrid wideGrid() {
    LedgerReportGrid grid;
    // Counts on from January 2023: m = 0 gives 2023-01, m = 12 gives 2024-01 and m = 29 gives
    // 2025-06. The month is padded to two digits, since a key such as 2025-1 is not read as a
    // month.
    for (int m = 0; m < 30; ++m)
        grid.columns.push_back(
            QStringLiteral("%1-%2").arg(2023 + m / 12).arg(m % 12 + 1, 2, 10, QLatin1Char('0')).toStdString());
    grid.columns.push_back("Total");
    for (int r = 0; r < 4; ++r) {
        // One amount for each of the 31 columns; the last is then replaced by the sum of the other
        // thirty. Row 0 has 100 cents a month and 3000 in Total.
        std::vector<std::int64_t> cents(grid.columns.size(), 100 * (r + 1));
        cents.back() = 3000 * (r + 1);
        // The labels are long on purpose of the layout: the label column has to keep its fixed
        // width even when the text does not fit.
        grid.rows.push_back(
            {"6" + std::to_string(r) + "00 \u00B7 B\u00FCromaterial und sehr lange Bezeichnung " + std::to_string(r),
             cents});
    }
    grid.heading = "Account";
    grid.showsTotal = true;
    return grid;
}

// The currency code is cached for the whole process, so it is set before each test and cleared
// afterwards; otherwise a test's money texts would depend on what ran before it.
class ReportTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before any widget is constructed.
        test::app();
        HomeCurrency::setCachedCode(std::string("USD"));
    }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
};

// Only four digits, a dash and a month from 01 to 12 become a month name. Months 00 and 13, a
// single-digit month, a full date, quarters, years and class names come back unchanged.
TEST_F(ReportTableTest, ColumnTitlesNameMonthsAndKeepEveryOtherKey) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"2025-01", "Jan 2025"},    {"2025-12", "Dec 2025"},      {"2025-00", "2025-00"},
        {"2025-13", "2025-13"},     {"2025-1", "2025-1"},         {"2025 Q1", "2025 Q1"},
        {"2025", "2025"},           {"No Class", "No Class"},     {"Total", "Total"},
        {"Caf\u00E9", "Caf\u00E9"}, {"2025-03-01", "2025-03-01"},
    };
    for (const auto& [key, title] : cases) EXPECT_EQ(reportColumnTitle(key), title) << key.toStdString();
}

TEST_F(ReportTableTest, RowsReadTheirLabelThenEachColumnAndTheTotalRowSumsTheColumns) {
    LedgerReportTable table;
    table.resize(1200, 400);
    table.setGrid(rentGrid(true));
    table.show();
    QStandardItemModel* model = table.model();
    // Two grid rows and the total row; the four columns are the label and the grid's three.
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_EQ(model->columnCount(), 4);
    // Expected texts go through the same money function as the table, so these checks concern
    // which amount stands where and not how money is written.
    const auto money = [](std::int64_t cents) { return ledgerMoneyText(cents, false); };
    // Both months of rent are -120000, so %1 stands twice and one argument fills both places.
    EXPECT_EQ(model->item(1, 0)->data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Expense: Rent, Jan 2025 %1, Feb 2025 %1, Total %2").arg(money(-120000), money(-240000)));
    EXPECT_EQ(model->item(1, 0)->toolTip(), QStringLiteral("Expense: Rent"));
    EXPECT_EQ(model->item(2, 0)->text(), QStringLiteral("Total"));
    // The total row sums each column: January 500000 - 120000 = 380000, February 0 - 120000 =
    // -120000, Total 500000 - 240000 = 260000.
    EXPECT_EQ(
        model->item(2, 0)->data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("Total, Jan 2025 %1, Feb 2025 %2, Total %3").arg(money(380000), money(-120000), money(260000)));
    // A month without movement is written as a zero amount, not left blank.
    EXPECT_EQ(model->item(0, 2)->text(), money(0));
    EXPECT_EQ(model->item(2, 2)->text(), money(-120000));
    // The amount view counts the label column too, so a column has the same index in both views
    // and in the model: 0 is the label, 1 the first month.
    EXPECT_EQ(table.amountView()->horizontalHeader()->count(), 4);
    EXPECT_EQ(table.labelView()->columns()[0].title, QStringLiteral("Category"));
    EXPECT_EQ(table.amountView()->columns()[1].title, QStringLiteral("Jan 2025"));
    EXPECT_EQ(table.amountView()->columns()[3].title, QStringLiteral("Total"));
    EXPECT_EQ(table.amountView()->horizontalScrollBar()->maximum(), 0) << "a narrow grid is shown whole";
    // The total row stands under the double rule and the two views keep every row at one height.
    EXPECT_GT(table.labelView()->rowHeight(2), table.labelView()->rowHeight(1));
    // The views are separate widgets, so a row reads straight across only while its height and its
    // position agree in both.
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(table.labelView()->rowHeight(r), table.amountView()->rowHeight(r));
        EXPECT_EQ(table.labelView()->rowViewportPosition(r), table.amountView()->rowViewportPosition(r));
    }

    // The model is filled by setGrid alone; the table need not be shown for it.
    LedgerReportTable plain;
    plain.setGrid(rentGrid(false));
    EXPECT_EQ(plain.model()->rowCount(), 2) << "no total row without showsTotal";
}

// Every name assistive technology finds under an interface.
void spokenNames(QAccessibleInterface* at, QStringList& names) {
    // An invisible interface gives no name, yet its children are still visited. A silent part must
    // therefore have no children either, or their names would be collected here.
    if (!at) return;
    if (!at->state().invisible) names << at->text(QAccessible::Name);
    for (int i = 0; i < at->childCount(); ++i) spokenNames(at->child(i), names);
}

// The amounts are drawn in their own view, but a screen reader should meet them only as part of
// the row's label. The test first looks at each view and then walks the whole window.
TEST_F(ReportTableTest, EachRowIsSpokenOnceByItsLabelWithItsAmounts) {
    QWidget window;
    auto* table = new LedgerReportTable(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(table);
    window.resize(1200, 400);
    table->setGrid(rentGrid(true));
    window.show();
    // Lets the pending show and layout events run before the interfaces are asked for.
    QApplication::processEvents();
    const auto money = [](std::int64_t cents) { return ledgerMoneyText(cents, false); };

    // The view and its viewport are two widgets and each can have an interface of its own, so both
    // have to be invisible and childless. The cast gives the list a single element type.
    for (QWidget* part : {static_cast<QWidget*>(table->amountView()), table->amountView()->viewport()}) {
        QAccessibleInterface* amounts = QAccessible::queryAccessibleInterface(part);
        ASSERT_TRUE(amounts);
        EXPECT_TRUE(amounts->state().invisible);
        EXPECT_EQ(amounts->childCount(), 0);
    }
    QAccessibleInterface* labels = QAccessible::queryAccessibleInterface(table->labelView());
    ASSERT_TRUE(labels && labels->tableInterface());
    // Row 1, column 0 is the rent label; its name carries all the amounts of the row.
    QAccessibleInterface* rent = labels->tableInterface()->cellAt(1, 0);
    ASSERT_TRUE(rent);
    EXPECT_EQ(rent->text(QAccessible::Name),
              QStringLiteral("Expense: Rent, Jan 2025 %1, Feb 2025 %1, Total %2").arg(money(-120000), money(-240000)));

    // Under the whole window, an amount is only ever heard inside its row's label.
    QStringList names;
    spokenNames(QAccessible::queryAccessibleInterface(&window), names);
    // The list's contains looks for a name that equals the amount, which would be a cell spoken by
    // itself; the string's contains finds the amount inside a longer name.
    for (const QString& amount : {money(-120000), money(-240000), money(380000), money(260000)}) {
        EXPECT_FALSE(names.contains(amount)) << amount.toStdString();
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.contains(amount); }))
            << amount.toStdString();
    }
}

TEST_F(ReportTableTest, AWideGridScrollsOnlyItsAmountsAndOpensAtTheTotalColumn) {
    QWidget window;
    auto* table = new LedgerReportTable(&window);
    window.resize(760, 500);
    table->setGrid(wideGrid());
    // No layout holds the table in this window, so its size is set by hand here and changed again
    // further down.
    table->resize(712, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LedgerTable* labels = table->labelView();
    LedgerTable* amounts = table->amountView();
    QScrollBar* bar = amounts->horizontalScrollBar();
    // The scroll range is known only after the layout has run. Without this wait the next check
    // could compare 0 with 0 and prove nothing.
    ASSERT_TRUE(test::waitFor([&] { return bar->maximum() > 0; }));
    EXPECT_EQ(bar->value(), bar->maximum()) << "the trailing end with the Total column comes first";
    EXPECT_EQ(labels->width(), LedgerReportTable::labelWidth);
    // Noted before scrolling, to compare with the position afterwards.
    const QPoint labelsAt = labels->mapTo(&window, QPoint(0, 0));
    const int totalColumn = amounts->model()->columnCount() - 1;
    // The right edge of the last column lies within the visible part, so Total is not cut.
    EXPECT_LE(amounts->columnViewportPosition(totalColumn) + amounts->columnWidth(totalColumn),
              amounts->viewport()->width());

    bar->setValue(0);
    EXPECT_EQ(labels->mapTo(&window, QPoint(0, 0)), labelsAt) << "the label column stays where it was";
    // At the start of the range the first month stands at the left edge: the label column takes no
    // width in this view although it keeps index 0.
    EXPECT_EQ(amounts->columnViewportPosition(1), 0);
    for (int r = 0; r < amounts->model()->rowCount(); ++r)
        EXPECT_EQ(labels->rowViewportPosition(r), amounts->rowViewportPosition(r));

    // The hover of a row shows on both sides.
    QTest::mouseMove(amounts->viewport(), QPoint(20, amounts->rowViewportPosition(2) + 10));
    // The pointer was moved over the amounts only, ten pixels below the top of row 2; the table
    // keeps one hovered row for both views.
    EXPECT_EQ(table->hoveredRow(), 2);

    // Wherever the months stand, no amount is cut at either edge of the scrolled part: a cut sign or
    // digit reads as another amount.
    for (const int width : {712, 790, 500}) {
        // Each width leaves a different remainder beside the labels, so the rule is tried with
        // room that does not divide evenly into columns.
        table->resize(width, 500);
        // As many whole columns as fit beside the labels and the outline.
        const int fitting = (width - LedgerReportTable::labelWidth - 2) / LedgerReportTable::amountWidth;
        // The viewport has to shrink to a whole number of columns, which takes effect some time
        // after the resize; the scroll range read below is the right one only from then on.
        ASSERT_TRUE(test::waitFor([&] {
            return amounts->viewport()->width() == fitting * LedgerReportTable::amountWidth;
        })) << width
            << ": the amounts are " << amounts->viewport()->width() << " wide";
        // Positions one step from either end are the ones where scrolling by single pixels would
        // leave a cut column; the view has to settle on a column edge instead.
        for (const int value : {0, 1, bar->maximum() / 2, bar->maximum() - 1, bar->maximum()}) {
            bar->setValue(value);
            const int shown = amounts->viewport()->width();
            for (int c = 1; c <= totalColumn; ++c) {
                const int left = amounts->columnViewportPosition(c);
                const int right = left + amounts->columnWidth(c);
                // A column may be wholly past the left edge, wholly past the right edge or wholly
                // inside. With 400 pixels shown, a column from 380 to 480 fails, while one from
                // 400 to 500 is simply out of view.
                EXPECT_TRUE(right <= 0 || left >= shown || (left >= 0 && right <= shown))
                    << "at " << width << " wide, scrolled to " << value << ", column " << c << " stands from " << left
                    << " to " << right << " of " << shown;
            }
        }
    }
}

TEST_F(ReportTableTest, AGridWithoutRowsShowsOneHeadAndSaysSo) {
    LedgerReportGrid grid;
    grid.columns = {"2025-01", "2025-02", "Total"};
    grid.heading = "Account (change in the period)";
    // The total row is asked for, but without rows there is nothing to sum: the model below stays
    // at no rows at all.
    grid.showsTotal = true;
    LedgerReportTable table;
    table.setGrid(grid);
    // The empty state and the amount view exclude each other, so code that uses either one has to
    // expect null.
    ASSERT_TRUE(table.emptyState());
    EXPECT_FALSE(table.amountView());
    ASSERT_EQ(table.labelView()->columns().size(), 1u);
    EXPECT_EQ(table.labelView()->columns()[0].title, QStringLiteral("Account (change in the period)"));
    // The single head has no width set, unlike the fixed label column of a filled grid.
    EXPECT_FALSE(table.labelView()->columns()[0].width);
    EXPECT_EQ(table.labelView()->model()->rowCount(), 0);
    QStringList texts;
    for (const QLabel* label : table.emptyState()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Nothing in this report")));
    EXPECT_TRUE(texts.contains(QStringLiteral("No posted entries or transactions match these settings.")));

    // The same table goes back to rows, and its parts change with it. Ask for the views again
    // after setGrid and do not keep pointers from before.
    table.setGrid(rentGrid(true));
    EXPECT_FALSE(table.emptyState()) << "rows again replace the empty state";
    EXPECT_TRUE(table.amountView());
}

// The controls.

QStringList optionTitles(PopupSelect* select) {
    QStringList titles;
    // Read from the menu at the time of the call, so a list taken before a change of rows does not
    // follow it.
    for (const QAction* item : select->options()->actions()) titles << item->text();
    return titles;
}

void pick(PopupSelect* select, const QString& title) {
    // Compares the visible title. An unknown title triggers nothing, and the check after the call
    // is what fails.
    for (QAction* item : select->options()->actions())
        if (item->text() == title) item->trigger();
}

// Adds a settings strip to the table fixture. The strip and the test use the same settings object,
// which is how the tests see each choice.
class ReportControlsTest : public ReportTableTest {
protected:
    void SetUp() override {
        // The base goes first, because it creates the application that the strip's widgets need.
        ReportTableTest::SetUp();
        settings.start = QDate(2025, 1, 1);
        settings.end = QDate(2025, 6, 30);
        controls = std::make_unique<LedgerReportControls>(settings);
        controls->resize(1200, 200);
        controls->show();
    }
    // Declared before the strip and so destroyed after it; the strip works on this object for as
    // long as it lives.
    LedgerReportSettings settings;
    std::unique_ptr<LedgerReportControls> controls;
};

TEST_F(ReportControlsTest, LeavingCategoriesDropsClassColumnsAndOtherColumnsStay) {
    QSignalSpy edited(controls.get(), &LedgerReportControls::edited);
    // With accounts as rows, the starting choice, Class is not offered as a column.
    EXPECT_EQ(optionTitles(controls->columnsPicker()), (QStringList{"Month", "Quarter", "Year", "Total"}));
    // Asks whether the group would be seen if the strip itself is, so the answer does not depend
    // on the window.
    EXPECT_TRUE(controls->typesGroup()->isVisibleTo(controls.get()));
    pick(controls->rowsPicker(), QStringLiteral("Categories"));
    EXPECT_EQ(settings.spec.rows, LedgerReportChoices::Rows::categories);
    EXPECT_FALSE(controls->typesGroup()->isVisibleTo(controls.get()));
    EXPECT_EQ(optionTitles(controls->columnsPicker()), (QStringList{"Month", "Quarter", "Year", "Class", "Total"}));
    pick(controls->columnsPicker(), QStringLiteral("Class"));
    EXPECT_EQ(settings.spec.columns, LedgerReportChoices::Columns::classes);
    EXPECT_EQ(controls->columnsPicker()->toolTip(), QStringLiteral("Columns: Class"));

    pick(controls->rowsPicker(), QStringLiteral("Accounts"));
    // Class is no longer possible with accounts, so the columns fall back to months instead of
    // keeping a choice that is missing from the menu.
    EXPECT_EQ(settings.spec.columns, LedgerReportChoices::Columns::month);
    EXPECT_FALSE(optionTitles(controls->columnsPicker()).contains(QStringLiteral("Class")));
    EXPECT_TRUE(controls->typesGroup()->isVisibleTo(controls.get()));
    EXPECT_EQ(controls->rowsPicker()->toolTip(), QStringLiteral("Rows: Accounts"));

    pick(controls->columnsPicker(), QStringLiteral("Quarter"));
    pick(controls->rowsPicker(), QStringLiteral("Payees"));
    // Quarter is offered for every row kind tried here, so it survives the change to payees.
    EXPECT_EQ(settings.spec.columns, LedgerReportChoices::Columns::quarter);
    EXPECT_FALSE(controls->typesGroup()->isVisibleTo(controls.get()));
    // One signal for each of the five picks: Categories, Class, Accounts, Quarter, Payees. The
    // fall-back from Class to Month belongs to its pick and sends none of its own.
    EXPECT_EQ(edited.count(), 5);

    // A row kind changed from outside (a saved report opened) adjusts the columns the same way.
    settings.spec.rows = LedgerReportChoices::Rows::categories;
    settings.spec.columns = LedgerReportChoices::Columns::classes;
    controls->refresh();
    settings.spec.rows = LedgerReportChoices::Rows::accounts;
    controls->refresh();
    EXPECT_EQ(settings.spec.columns, LedgerReportChoices::Columns::month);
}

// Revenue and expense are included at the start. Clicking asset makes three types, and one more
// click on each of the three leaves the set empty, which is allowed.
TEST_F(ReportControlsTest, ChipsAddAndRemoveTypesDownToNone) {
    LedgerTypeChip* expense = controls->chip(AccountType::expense);
    LedgerTypeChip* asset = controls->chip(AccountType::asset);
    EXPECT_TRUE(expense->included());
    EXPECT_FALSE(asset->included());
    EXPECT_EQ(asset->text(), QStringLiteral("Asset"));
    EXPECT_EQ(asset->accessibleDescription(), QStringLiteral("Not included"));
    QTest::mouseClick(asset, Qt::LeftButton);
    EXPECT_TRUE(settings.spec.types.contains(AccountType::asset));
    EXPECT_TRUE(asset->included());
    EXPECT_EQ(asset->accessibleDescription(), QStringLiteral("Included"));
    // Each click turns a chip over. The three types are all included at this point, so one click
    // apiece takes them out.
    for (AccountType type : {AccountType::asset, AccountType::revenue, AccountType::expense})
        QTest::mouseClick(controls->chip(type), Qt::LeftButton);
    EXPECT_TRUE(settings.spec.types.empty());
    for (AccountType type : allAccountTypes) EXPECT_FALSE(controls->chip(type)->included());
}

// A preset range is stored as a key and leaves the picked dates alone, so going back to Custom
// finds them as they were.
TEST_F(ReportControlsTest, OnlyTheCustomRangeShowsItsDatesAndChoosingARangeKeepsThem) {
    pick(controls->rangePicker(), QStringLiteral("Last Year"));
    EXPECT_EQ(settings.range, QStringLiteral("last_year"));
    EXPECT_FALSE(controls->datesRow()->isVisibleTo(controls.get()));
    EXPECT_EQ(controls->rangePicker()->toolTip(), QStringLiteral("Date Range: Last Year"));
    pick(controls->rangePicker(), QStringLiteral("Custom"));
    EXPECT_TRUE(controls->datesRow()->isVisibleTo(controls.get()));
    EXPECT_EQ(controls->rangePicker()->toolTip(), QStringLiteral("Date Range: Custom"));
    // Still the fixture's day, although Last Year was chosen in between.
    EXPECT_EQ(settings.start, QDate(2025, 1, 1));
    EXPECT_EQ(controls->startField()->date(), QDate(2025, 1, 1));
    EXPECT_EQ(controls->endField()->date(), QDate(2025, 6, 30));
    // Neither field lets the start pass the end.
    EXPECT_EQ(controls->startField()->field()->maximumDate(), QDate(2025, 6, 30));
    // The limits follow the other field's date: moving the end to 31 March also moves the latest
    // start from 30 June to 31 March.
    EXPECT_EQ(controls->endField()->field()->minimumDate(), QDate(2025, 1, 1));
    controls->endField()->setDate(QDate(2025, 3, 31));
    EXPECT_EQ(settings.end, QDate(2025, 3, 31));
    EXPECT_EQ(controls->startField()->field()->maximumDate(), QDate(2025, 3, 31));

    // A key that is not among the choices, as a saved report may hold, is shown as it is instead
    // of being replaced.
    settings.range = QStringLiteral("fiscal");
    controls->refresh();
    EXPECT_EQ(controls->rangePicker()->toolTip(), QStringLiteral("Date Range: fiscal"));
}

TEST_F(ReportControlsTest, NarrowWidthsStackTheGroups) {
    EXPECT_FALSE(controls->stacked());
    // The strip decides by its own width; the change from one row to stacked groups lies somewhere
    // between 760 and 420.
    controls->resize(420, 400);
    EXPECT_TRUE(controls->stacked());
    // Runs the layout now. Without it the chips could still report their positions from before the
    // resize.
    controls->layout()->activate();
    // The chips take the group's width, so all five stand on one line.
    for (AccountType type : allAccountTypes) {
        // Chips that wrapped onto a second line would have a larger y than the first.
        EXPECT_EQ(controls->chip(type)->y(), controls->chip(AccountType::asset)->y());
        EXPECT_TRUE(controls->chip(type)->isVisible());
    }
    // Side by side, down to the narrowest row, the chips' group has the width of all five chips.
    for (const int width : {1200, 760}) {
        // Widening again has to undo the stacking, so this also covers the way back from the
        // narrow layout.
        controls->resize(width, 200);
        ASSERT_FALSE(controls->stacked()) << width;
        controls->layout()->activate();
        for (AccountType type : allAccountTypes)
            EXPECT_EQ(controls->chip(type)->y(), controls->chip(AccountType::asset)->y()) << width;
    }
}

} // namespace
} // namespace qor
