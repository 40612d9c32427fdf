// The report period of Financial Reports: the named periods by today's date, which one the picker
// shows, the fields' limits and the warning when the end comes first, and the heading's span.

#include "helpers/CalendarLogic.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "accounting/reports/PayablesReportPeriod.h"
#include "guitesting/TestSupport.h"
#include "appearance/FocusLanding.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QMenu>
#include <QLabel>
#include <QSignalSpy>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

// Builds a local date and time from an ISO day and an HH:mm time. The default of 10:30 puts most
// test values in the middle of a day, so code that wrongly expects midnight would show.
QDateTime at(const char* day, const char* time = "10:30") {
    return QDateTime(QDate::fromString(QString::fromUtf8(day), Qt::ISODate),
                     QTime::fromString(QString::fromUtf8(time), QStringLiteral("HH:mm")));
}

// Each preset as "name first-day last-day".
QStringList described(const std::vector<ReportPeriodPreset>& presets) {
    // Only the days go into the text, so a comparison covers the names, the order and both ends of
    // each preset but not the times of day.
    QStringList lines;
    for (const ReportPeriodPreset& preset : presets)
        lines << preset.name + QLatin1Char(' ') + calendarDayString(preset.first) + QLatin1Char(' ') +
                     calendarDayString(preset.last);
    return lines;
}

// Finds a button of the strip by its exact text and gives null when there is none. A caller that
// clicks the result at once must name a title that the strip surely has.
QAbstractButton* segment(ReportChoice* choice, const QString& title) {
    for (auto* button : choice->segments()->findChildren<QAbstractButton*>())
        if (button->text() == title) return button;
    return nullptr;
}

// The current periods end today and not at the end of their month or quarter, while Last Month and
// Last Year are whole. Several presets can cover the same days, and the first in the list gives
// its name: on January 15 the month, the quarter and the year to date all match, and This Month is
// shown.
TEST(ReportPeriods, PresetsByTodaysDateAndThePeriodFromJanuaryFirstTheyName) {
    const struct {
        const char* now;
        QStringList presets;
        QString fromNewYear; // what the picker shows for January 1 to now
    } cases[] = {
        {"2026-01-15",
         {"This Month 2026-01-01 2026-01-15", "Last Month 2025-12-01 2025-12-31", "This Quarter 2026-01-01 2026-01-15",
          "Year to Date 2026-01-01 2026-01-15", "Last Year 2025-01-01 2025-12-31"},
         "This Month"},
        // The first of a month: this month is the one day, last month ends the day before.
        {"2026-03-01",
         {"This Month 2026-03-01 2026-03-01", "Last Month 2026-02-01 2026-02-28", "This Quarter 2026-01-01 2026-03-01",
          "Year to Date 2026-01-01 2026-03-01", "Last Year 2025-01-01 2025-12-31"},
         "This Quarter"},
        {"2026-02-20",
         {"This Month 2026-02-01 2026-02-20", "Last Month 2026-01-01 2026-01-31", "This Quarter 2026-01-01 2026-02-20",
          "Year to Date 2026-01-01 2026-02-20", "Last Year 2025-01-01 2025-12-31"},
         "This Quarter"},
        {"2026-04-01",
         {"This Month 2026-04-01 2026-04-01", "Last Month 2026-03-01 2026-03-31", "This Quarter 2026-04-01 2026-04-01",
          "Year to Date 2026-01-01 2026-04-01", "Last Year 2025-01-01 2025-12-31"},
         "Year to Date"},
        // A leap year's February and a year's last day.
        {"2024-12-31",
         {"This Month 2024-12-01 2024-12-31", "Last Month 2024-11-01 2024-11-30", "This Quarter 2024-10-01 2024-12-31",
          "Year to Date 2024-01-01 2024-12-31", "Last Year 2023-01-01 2023-12-31"},
         "Year to Date"},
        {"2024-03-10",
         {"This Month 2024-03-01 2024-03-10", "Last Month 2024-02-01 2024-02-29", "This Quarter 2024-01-01 2024-03-10",
          "Year to Date 2024-01-01 2024-03-10", "Last Year 2023-01-01 2023-12-31"},
         "This Quarter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        const QDateTime now = at(c.now);
        const std::vector<ReportPeriodPreset> presets = ReportPeriods::presets(now);
        EXPECT_EQ(described(presets), c.presets);
        // Holds also where a period has shrunk to one day, such as This Month on March 1, when
        // first and last fall on the same date.
        for (const ReportPeriodPreset& preset : presets) EXPECT_LE(preset.first, preset.last);
        // January 1 is the start of the year to date, so some preset matches for each date in the
        // table. On April 1 the month and the quarter both begin that day, which leaves only Year
        // to Date.
        const QDateTime newYear(QDate(now.date().year(), 1, 1), QTime(0, 0));
        EXPECT_EQ(ReportPeriods::selection(presets, newYear, now), std::optional<QString>(c.fromNewYear));
        // The days alone decide: another time of the same days names the same preset.
        EXPECT_EQ(ReportPeriods::selection(presets, newYear.addSecs(3600), at(c.now, "23:59")),
                  std::optional<QString>(c.fromNewYear));
    }
}

// An empty selection means that no preset has these two days. items() then puts Custom in front of
// the named periods; once a preset matches, the entry is left out.
TEST(ReportPeriods, APeriodOfItsOwnIsCustomAndCustomIsOfferedOnlyThen) {
    const std::vector<ReportPeriodPreset> presets = ReportPeriods::presets(at("2026-05-12"));
    const std::optional<QString> own = ReportPeriods::selection(presets, at("2025-03-03"), at("2025-03-09"));
    EXPECT_FALSE(own);
    EXPECT_EQ(ReportPeriods::items(presets, own),
              (QStringList{"Custom", "This Month", "Last Month", "This Quarter", "Year to Date", "Last Year"}));
    // The start is at midnight and the end at 10:30, yet the pair is still This Month, as the
    // match looks at the days alone.
    const std::optional<QString> month = ReportPeriods::selection(presets, at("2026-05-01", "00:00"), at("2026-05-12"));
    EXPECT_EQ(month, std::optional<QString>("This Month"));
    EXPECT_FALSE(ReportPeriods::items(presets, month).contains("Custom"));
}

TEST(ReportPeriods, TheSpanNamesBothDaysAndKeepsATextThatIsNoDay) {
    EXPECT_EQ(ReportPeriods::spanText("2026-01-01", "2026-03-31"), "Jan 1, 2026 to Mar 31, 2026");
    // Month 13 does not exist, so that text is passed through as it came, while the other end is
    // still written out as a day.
    EXPECT_EQ(ReportPeriods::spanText("2026-13-01", "2026-03-31"), "2026-13-01 to Mar 31, 2026");
    // The two times are one minute apart but on different days, so the end counts as earlier. In
    // the next check the end is almost a whole day earlier by the clock, but on the same date, and
    // that does not count.
    EXPECT_TRUE(ReportPeriods::endsBeforeStart(at("2026-03-02", "00:00"), at("2026-03-01", "23:59")));
    EXPECT_FALSE(ReportPeriods::endsBeforeStart(at("2026-03-01", "23:59"), at("2026-03-01", "00:01")));
}

class ReportPeriodFieldsTest : public ::testing::Test {
protected:
    // Widgets need a running QApplication, so it is asked for before each test body creates one.
    void SetUp() override { app(); }
};

TEST_F(ReportPeriodFieldsTest, ChoosingAPresetSetsBothDaysAndThePickerFollowsTypedDays) {
    const QDateTime now = QDateTime::currentDateTime();
    // A week in 2020 matches no preset, whatever today's date is, so the picker has to start on
    // Custom.
    ReportPeriodFields fields(at("2020-03-03"), at("2020-03-09"));
    fields.resize(1000, 200);
    fields.show();
    EXPECT_EQ(fields.picker()->selection(), "Custom");
    EXPECT_EQ(fields.picker()->items().first(), "Custom");
    EXPECT_FALSE(fields.warning()->isVisible());
    // The start allows no day after the end, the end none before the start.
    EXPECT_EQ(fields.startField()->field()->maximumDate(), QDate(2020, 3, 9));
    // Each field is bounded by the other one, so the order in which the days are changed matters
    // further down.
    EXPECT_EQ(fields.endField()->field()->minimumDate(), QDate(2020, 3, 3));

    QSignalSpy changed(&fields, &ReportPeriodFields::periodChanged);
    // The click below goes to a button of the strip, so the picker must be wide enough to show the
    // strip and not the pop-up.
    ASSERT_TRUE(fields.picker()->segmented());
    segment(fields.picker(), "Last Year")->click();
    // A preset changes both days but sends one signal, so a listener sees the new pair and never a
    // half-changed period.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(calendarDayString(fields.start()), QStringLiteral("%1-01-01").arg(now.date().year() - 1));
    EXPECT_EQ(calendarDayString(fields.end()), QStringLiteral("%1-12-31").arg(now.date().year() - 1));
    EXPECT_EQ(fields.picker()->selection(), "Last Year");
    EXPECT_FALSE(fields.picker()->items().contains("Custom"));

    // A typed day that makes the first of this month to today selects This Month.
    fields.startField()->field()->setDate(QDate(now.date().year() - 1, 12, 1));
    // After Last Year the start could not go beyond last December 31. The end is therefore moved
    // to today first, which raises the start's upper limit.
    fields.endField()->field()->setDate(now.date());
    // Only now is the first of this month within the start's range. In January or at the start of
    // a quarter other presets match too, and This Month still wins as the first of them.
    fields.startField()->field()->setDate(QDate(now.date().year(), now.date().month(), 1));
    EXPECT_EQ(fields.picker()->selection(), "This Month");
    EXPECT_EQ(calendarDayString(fields.end()), calendarDayString(now));
}

// A typed day that turns a named period into a custom one, left by Shift+Tab as a person goes back to
// the picker: the picker takes "Custom" among its choices while the focus moves onto it.
TEST_F(ReportPeriodFieldsTest, LeavingATypedDayBackwardsForThePickerKeepsThePickerWhole) {
    const QDate today = QDate::currentDate();
    ReportPeriodFields fields(QDateTime(QDate(today.year() - 1, 1, 1), QTime(0, 0)),
                              QDateTime(QDate(today.year() - 1, 12, 31), QTime(0, 0)));
    fields.resize(1000, 200);
    fields.show();
    fields.activateWindow();
    // Key presses and focus changes only behave as for a person when the window is active, so the
    // test waits for that and then for the field's focus.
    ASSERT_TRUE(waitFor([&] { return fields.isActiveWindow(); }, 5000));
    ASSERT_EQ(fields.picker()->selection(), "Last Year");
    QDateEdit* edit = fields.startField()->field();
    edit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return edit->hasFocus(); }, 5000));
    // Selecting the whole text first makes the typed day replace the old one and not mix with it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // The day is typed in the field's own locale and display format, so the test does not depend
    // on the regional settings of the machine.
    QTest::keyClicks(edit, edit->locale().toString(QDate(today.year() - 1, 2, 3), edit->displayFormat()));
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    // Lets events still queued by the focus change run, so the checks see the picker after it has
    // taken in its new entry.
    QApplication::processEvents();
    EXPECT_EQ(fields.start().date(), QDate(today.year() - 1, 2, 3));
    EXPECT_EQ(fields.picker()->selection(), "Custom");
    EXPECT_TRUE(fields.picker()->items().contains("Custom"));
    // The choices change just as the focus arrives, so a picker that rebuilt its buttons could
    // drop it; the focus must still be held within the fields.
    EXPECT_TRUE(holdsFocus(&fields));
}

// A reversed period given from code is neither swapped nor clamped to the fields' limits: both
// ends come back exactly as passed in, and the warning alone tells of it.
TEST_F(ReportPeriodFieldsTest, AnEndBeforeTheStartIsToldInRedAndKeptAsItIs) {
    ReportPeriodFields fields(at("2026-03-10"), at("2026-03-02"));
    fields.show();
    EXPECT_TRUE(fields.warning()->isVisible());
    EXPECT_EQ(fields.warning()->text(), "End Date is before Start Date, so there is nothing to show.");
    EXPECT_EQ(fields.start(), at("2026-03-10"));
    EXPECT_EQ(fields.end(), at("2026-03-02"));
    // The end is ten hours before the start but on the same day, so the warning goes away.
    fields.setPeriod(at("2026-03-02", "18:00"), at("2026-03-02", "08:00"));
    EXPECT_FALSE(fields.warning()->isVisible());
}

TEST_F(ReportPeriodFieldsTest, TheChoiceIsAPopUpWithItsLabelWhereTheStripDoesNotFit) {
    ReportChoice choice("Report", {"Profit & Loss", "By Payee", "Calendar Year", "Balance Sheet", "Aging"}, "By Payee");
    // The preferred size has room for the whole strip; the minimum size further down has room only
    // for the pop-up. The two resizes thus force each form without fixed pixel widths.
    choice.resize(choice.sizeHint());
    choice.show();
    EXPECT_TRUE(choice.segmented());
    EXPECT_TRUE(choice.segments()->isVisible());
    EXPECT_FALSE(choice.popUp()->isVisible());
    choice.resize(choice.minimumSizeHint());
    // The switch happens within the resize itself, as no events are processed before this check.
    EXPECT_FALSE(choice.segmented());
    EXPECT_TRUE(choice.popUp()->isVisible());
    EXPECT_FALSE(choice.segments()->isVisible());
    EXPECT_EQ(choice.popUp()->accessibleName(), "Report: By Payee");
    QSignalSpy picked(&choice, &ReportChoice::picked);
    // Triggering the action directly picks the first entry without opening the menu, which would
    // wait for input.
    choice.popUp()->options()->actions().at(0)->trigger();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(choice.selection(), "Profit & Loss");
    // The ampersand shows as written in the menu.
    EXPECT_EQ(choice.popUp()->options()->actions().at(0)->text(), "Profit && Loss");
    // The hidden strip takes over the choice made in the pop-up, so widening the window again
    // shows the same selection. Its title has a single ampersand, since the doubled one is only
    // Qt's way to show the character in a menu.
    EXPECT_EQ(choice.segments()->selection(), "Profit & Loss");
}

} // namespace
} // namespace qor::test
