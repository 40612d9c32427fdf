// What the events tab works out with the clock, zone and locale pinned: snooze and reschedule
// days, the summary cards, the count line, sections and row texts, the repeat sentence and
// interval field, and the menu titles.
#include "calendarpage/CalendarCashFlow.h"
#include "calendarpage/CalendarEventList.h"
#include "calendarpage/CalendarGridEntries.h"
#include "calendarpage/CalendarMonthGrid.h"
#include "calendarkit/CalendarEventsLogic.h"
#include "calendarpage/CalendarRecurrence.h"

#include "appcore/LedgerText.h"
#include "appearance/Announce.h"
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>
#include <theme/Theme.h>

#include <QLocale>

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

// Pins what the logic reads from the process rather than from its arguments. The zone and the
// locale stay set after a test; only the currency code is cleared again.
class CalendarEventsLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        // Berlin moves its clocks forward on 29 March 2026, which the snooze case of 28 March
        // depends on.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        HomeCurrency::setCachedCode(std::string("USD"));
    }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
};

// A local time in the pinned zone, at 10:00 unless a test needs another hour.
QDateTime at(const QString& day, int hour = 10) {
    return QDateTime(QDate::fromString(day, Qt::ISODate), QTime(hour, 0));
}

// The sign of the id picks the card type: -1 makes a manual event, 1 a utility bill. Leaving out
// the cents means no amount, which the tests keep apart from an amount of 0.
CalendarEvent event(std::int64_t id, const std::string& title, const std::string& due,
                    std::optional<std::int64_t> cents = std::nullopt) {
    CalendarEvent made;
    made.id = id;
    made.title = title;
    made.cardType = id < 0 ? "manual" : "utility_bill";
    made.dueDate = due;
    made.cents = cents;
    return made;
}

// Takes the event by value and returns the changed copy, so a call can be written straight into a
// list of events.
CalendarEvent withState(CalendarEvent made, EventStatus status, std::optional<std::string> snoozed = std::nullopt) {
    EventState state(status);
    state.snoozedUntil = std::move(snoozed);
    made.state = state;
    return made;
}

// Each row holds the current day and the days expected from it. Next Week is the coming Monday, so
// it can be one day away or seven, while In 7 Days is a plain count.
TEST_F(CalendarEventsLogicTest, SnoozeAndRescheduleDaysFollowTheCalendar) {
    struct Case {
        QString now;
        QString tomorrow, nextWeek, nextMonth, inSeven;
    } cases[] = {
        // A Sunday: Next Week is the next day.
        {"2026-03-01", "2026-03-02", "2026-03-02", "2026-04-01", "2026-03-08"},
        // A Monday: the Monday a week later.
        {"2026-03-02", "2026-03-03", "2026-03-09", "2026-04-01", "2026-03-09"},
        // 31 January: Next Month is 1 February, never a day in March.
        {"2026-01-31", "2026-02-01", "2026-02-02", "2026-02-01", "2026-02-07"},
        // Across the year and the spring clock change.
        {"2026-12-31", "2027-01-01", "2027-01-04", "2027-01-01", "2027-01-07"},
        {"2026-03-28", "2026-03-29", "2026-03-30", "2026-04-01", "2026-04-04"},
    };
    for (const Case& c : cases) {
        // The late hour matters for 28 March: the 29th has only 23 hours, so adding 24 hours to
        // 23:00 would land at 00:00 on the 30th. Tomorrow has to come from adding a calendar day.
        const auto snooze = snoozeChoices(at(c.now, 23));
        ASSERT_EQ(snooze.size(), 4u);
        EXPECT_EQ(snooze[0], (CalendarDayChoice{"Tomorrow", c.tomorrow})) << c.now.toStdString();
        EXPECT_EQ(snooze[1], (CalendarDayChoice{"Next Week", c.nextWeek})) << c.now.toStdString();
        EXPECT_EQ(snooze[2], (CalendarDayChoice{"Next Month", c.nextMonth})) << c.now.toStdString();
        EXPECT_EQ(snooze[3], (CalendarDayChoice{"In 7 Days", c.inSeven})) << c.now.toStdString();
        // Taken at 10:00 while the snooze days were taken at 23:00, so the match also shows that
        // the hour has no effect. Rescheduling offers the first three choices, without In 7 Days.
        const auto reschedule = rescheduleChoices(at(c.now));
        EXPECT_EQ(reschedule, std::vector<CalendarDayChoice>(snooze.begin(), snooze.begin() + 3));
    }
    EXPECT_EQ(snoozeChoices(at("2026-03-02"))[1].title(), "Next Week, 2026-03-09");
}

TEST_F(CalendarEventsLogicTest, SummaryCardsCountOpenEventsAndTheirAmounts) {
    const QDateTime now = at("2026-03-10");
    // A payment needs both the completed status and paidBy; withState sets the first, and the next
    // line adds the second.
    CalendarEvent paid = withState(event(4, "Water", "2026-03-02", 3000), EventStatus::completed);
    paid.state->paidBy = EventPayment{"Visa 4242", "2026-03-03", 3000};
    CalendarEvent paidLastMonth = withState(event(5, "Gas", "2026-02-02", 1000), EventStatus::completed);
    paidLastMonth.state->paidBy = EventPayment{"Visa 4242", "2026-02-03", 1000};
    CalendarEvent expired = event(6, "Passport", "2026-03-01");
    expired.expiry = true;
    // Each row gives the events and what the four cards should count, with {} for a card that
    // counts nothing. The snoozed rows mark the border: on 10 March a snooze until the 11th takes
    // a bill off the overdue card, while one until the 10th has run out and leaves it there. The
    // paid row expects 1 event and 0 cents despite its payment of 3000, because the auto-completed
    // card carries no sum.
    struct Case {
        std::string what;
        std::vector<CalendarEvent> events;
        CalendarCardCount overdue, week, month, auto_;
    } cases[] = {
        {"due yesterday", {event(1, "Power", "2026-03-09", 8412)}, {1, 8412}, {}, {}, {}},
        {"snoozed to tomorrow",
         {withState(event(1, "Power", "2026-03-09", 8412), EventStatus::pending, "2026-03-11")},
         {},
         {},
         {},
         {}},
        {"snoozed to today",
         {withState(event(1, "Power", "2026-03-09", 8412), EventStatus::acknowledged, "2026-03-10")},
         {1, 8412},
         {},
         {},
         {}},
        {"due today counts this week and this month",
         {event(2, "Rent", "2026-03-10", 120000)},
         {},
         {1, 120000},
         {1, 120000},
         {}},
        {"no amount: the count alone", {event(-3, "Gym", "2026-03-12")}, {}, {1, 0}, {1, 0}, {}},
        {"an expiry is never overdue", {expired}, {}, {}, {}, {}},
        {"dismissed counts nowhere",
         {withState(event(1, "Power", "2026-03-09", 1), EventStatus::dismissed)},
         {},
         {},
         {},
         {}},
        {"paid this month, not last month", {paid, paidLastMonth}, {}, {}, {}, {1, 0}},
        {"an unreadable day counts this week only", {event(7, "Odd", "soon")}, {}, {1, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        // Puts the row's description and the card's name into a failure message, since one loop
        // checks every row against four cards.
        const auto check = [&](CalendarCardFilter card, const CalendarCardCount& want) {
            const CalendarCardCount got = cardCount(card, c.events, now);
            EXPECT_EQ(got.count, want.count) << c.what << " " << rawValue(card).toStdString();
            EXPECT_EQ(got.cents, want.cents) << c.what << " " << rawValue(card).toStdString();
        };
        check(CalendarCardFilter::overdue, c.overdue);
        check(CalendarCardFilter::thisWeek, c.week);
        check(CalendarCardFilter::thisMonth, c.month);
        check(CalendarCardFilter::autoCompleted, c.auto_);
    }
    // Near the end of a month: the first days of the next one are this week, not this month.
    const QDateTime saturday = at("2026-05-30");
    // 30 May 2026 is a Saturday, and the Sunday after it still counts, so this week does not end
    // on Saturday. The next line has the opposite case: 1 June is only two days ahead but belongs
    // to another month.
    EXPECT_EQ(cardCount(CalendarCardFilter::thisWeek, {event(1, "Power", "2026-05-31")}, saturday).count, 1);
    EXPECT_EQ(cardCount(CalendarCardFilter::thisMonth, {event(1, "Power", "2026-06-01")}, saturday).count, 0);
}

TEST_F(CalendarEventsLogicTest, TheCountLineNamesTheStatusAndTheOverdueOnes) {
    const QDateTime now = at("2026-03-10");
    CalendarEventFilter filter;
    // With nothing overdue the second text is absent rather than empty, and zero takes the plural.
    EXPECT_EQ(countLine({}, filter, now), std::make_pair(QString("0 active events"), std::optional<QString>()));
    EXPECT_EQ(countLine({event(1, "Power", "2026-03-20")}, filter, now).first, "1 active event");
    CalendarEvent expired = event(6, "Passport", "2026-03-01");
    expired.expiry = true;
    // On 10 March only Power and Rent are overdue: Rent's snooze ended today, Tax is snoozed until
    // the 12th, Passport is an expiry and Old is completed. The first text still counts all five,
    // since countLine takes the list as given and does not filter it.
    const std::vector<CalendarEvent> shown{
        event(1, "Power", "2026-03-09"), withState(event(2, "Rent", "2026-03-01"), EventStatus::pending, "2026-03-10"),
        withState(event(3, "Tax", "2026-03-01"), EventStatus::pending, "2026-03-12"), expired,
        withState(event(4, "Old", "2026-03-01"), EventStatus::completed)};
    EXPECT_EQ(countLine(shown, filter, now),
              std::make_pair(QString("5 active events"), std::optional<QString>("(2 overdue)")));
    filter.status = "pending";
    // Both a status and a card are set now, and the line names the card, not the status.
    filter.card = CalendarCardFilter::autoCompleted;
    EXPECT_EQ(countLine(shown, filter, now).first, "5 auto-completed events");
}

TEST_F(CalendarEventsLogicTest, SectionsFollowTheGroupsWithTheirCountsAndCollapse) {
    const QDateTime now = at("2026-03-10");
    CalendarEvent expired = event(6, "Passport", "2026-03-01");
    expired.expiry = true;
    // Due on the 12th but standing for the occurrence of the 11th, which is what makes it a moved
    // one.
    CalendarEvent moved = event(-2, "Dentist", "2026-03-12");
    moved.occurrence = "2026-03-11";
    CalendarEvent paid = withState(event(4, "Water", "2026-03-02", 3000), EventStatus::completed);
    paid.state->paidBy = EventPayment{"Visa 4242", "2026-03-03", 3000};
    const std::vector<CalendarEvent> visible{
        event(1, "Power", "2026-03-09", 8412), event(2, "Rent", "2026-03-10"), moved, expired, paid,
        event(3, "Later", "2026-05-01")};
    // After the events come the titles of the collapsed sections, the keys of the selected rows
    // and the key of the focused row. A key joins id and due day, so "2-2026-03-10" selects Rent
    // and "1-2026-03-09" focuses Power.
    CalendarListInput input{visible, {"This Week"}, std::set<QString>{"2-2026-03-10"}, QString("1-2026-03-09")};
    const auto entries = calendarListEntries(input, now);
    // Flattens the entries into texts that can be compared in one go: a header becomes its title
    // and count, with a "-" when collapsed, and a row becomes its title indented by two spaces.
    std::vector<std::string> shape;
    for (const auto& entry : entries)
        shape.push_back(entry.header ? entry.header->title().toStdString() + ":" + std::to_string(entry.count) +
                                           (entry.collapsed ? "-" : "")
                                     : "  " + entry.event.title);
    // The collapsed section keeps its header and its count of 1 but gives no row, so Dentist is
    // missing here.
    EXPECT_EQ(shape, (std::vector<std::string>{"Overdue:1", "  Power", "Today:1", "  Rent", "This Week:1-", "Later:1",
                                               "  Later", "Expired:1", "  Passport", "Completed:1", "  Water"}));
    // The indexes below follow the list above, headers included: 1 is Power, 3 Rent, 8 Passport
    // and 10 Water. A section added or opened before them shifts them.
    EXPECT_TRUE(entries[1].overdue);
    EXPECT_TRUE(entries[1].focused);
    EXPECT_EQ(entries[1].amount, ledgerMoneyText(8412, false));
    EXPECT_EQ(entries[1].status, "1 day overdue");
    EXPECT_TRUE(entries[3].selected);
    EXPECT_FALSE(entries[8].overdue) << "an expiry is expired, not overdue";
    // The day shown is that of the payment, 3 March, not the due day, 2 March.
    EXPECT_EQ(entries[10].paid, "Paid Mar 3: Visa 4242");
    // The moved occurrence says where it came from, once its section is open.
    input.collapsed.clear();
    for (const auto& entry : calendarListEntries(input, now))
        if (!entry.header && entry.event.id == -2) {
            // Shows the occurrence's day, the 11th, and not the 12th to which it was moved.
            EXPECT_EQ(entry.originally, "Originally: Mar 11");
        }
}

TEST_F(CalendarEventsLogicTest, TheRepeatSentenceAndTheIntervalField) {
    // Wraps the rule in an optional, the type that repeatSummary takes and recurrence() returns,
    // so both can be compared with it directly.
    const auto rule = [](RecurrenceRule r, std::int64_t every, std::optional<std::string> end = std::nullopt) {
        return std::optional<EventRecurrence>(EventRecurrence{r, every, std::move(end)});
    };
    // The anchor is the day the repeats run from. Daily from 31 January comes next on 1 February,
    // so an end on 31 January leaves no repeat and an end on 1 February leaves one. Without an
    // anchor the end is not checked, and an unreadable anchor gives the sentence of no repeat even
    // for a rule without an end.
    struct Case {
        std::optional<EventRecurrence> recurrence;
        std::optional<QString> anchor;
        QString sentence;
    } cases[] = {
        {std::nullopt, std::nullopt, "This event will not repeat."},
        {rule(RecurrenceRule::monthly, 1), std::nullopt, "Repeats every month."},
        {rule(RecurrenceRule::weekly, 2, "2026-03-05"), std::nullopt, "Repeats every 2 weeks until Mar 5, 2026."},
        {rule(RecurrenceRule::quarterly, 2), QString("2026-01-31"), "Repeats every 2 quarters."},
        {rule(RecurrenceRule::daily, 1, "2026-01-31"), QString("2026-01-31"),
         "This event will not repeat: the end date is before the next date."},
        {rule(RecurrenceRule::daily, 1, "2026-02-01"), QString("2026-01-31"), "Repeats every day until Feb 1, 2026."},
        {rule(RecurrenceRule::monthly, 1), QString("not a day"),
         "This event will not repeat: the end date is before the next date."},
    };
    for (const Case& c : cases) EXPECT_EQ(repeatSummary(c.recurrence, c.anchor), c.sentence);

    // Works on digits alone: "-7" loses its sign and becomes "7", and "4000" ends at the limit of
    // 365. "0" and an empty text are kept, so the field can be cleared and retyped; turning them
    // into 1 is left to repeatInterval.
    for (const auto& [typed, kept] : std::vector<std::pair<QString, QString>>{
             {"12a3", "123"}, {"999", "365"}, {"4000", "365"}, {"-7", "7"}, {"0", "0"}, {"", ""}})
        EXPECT_EQ(filteredInterval(typed), kept) << typed.toStdString();
    // Unlike the filter, this reads the sign: "-3" is below the range and becomes 1, where the
    // filter would keep "3". Blanks around the number are ignored, and 900 is held at 365.
    for (const auto& [typed, interval] : std::vector<std::pair<QString, std::int64_t>>{
             {"", 1}, {" 4\t", 4}, {"+3", 3}, {"-3", 1}, {"0", 1}, {"900", 365}, {"x", 1}})
        EXPECT_EQ(repeatInterval(typed), interval) << typed.toStdString();

    // An event without a rule opens on monthly, every 1; "none" gives no rule at all.
    EXPECT_EQ(CalendarRecurrenceForm::of(std::nullopt).recurrence(), rule(RecurrenceRule::monthly, 1));
    // A form made without of() starts with the rule "none", so it gives no recurrence although its
    // interval is "1".
    EXPECT_EQ(CalendarRecurrenceForm{}.recurrence(), std::nullopt);
    // The empty interval counts as 1, and the end day is carried over into the rule.
    EXPECT_EQ((CalendarRecurrenceForm{"annually", "", QString("2030-01-01")}.recurrence()),
              rule(RecurrenceRule::annually, 1, "2030-01-01"));
}

TEST_F(CalendarEventsLogicTest, MenuTitlesOfPriorityAndReminders) {
    EXPECT_EQ(priorityMenuTitle(1), "P1 - Critical");
    EXPECT_EQ(priorityMenuTitle(4), "P4 - Low");
    // The event's own value changes only the menu's title, while the default item goes on naming
    // the standard: 14 against a standard of 0 gives "14 Days Before" over "On the Day". Zero has
    // words of its own, and 1 takes the singular.
    struct Case {
        std::optional<std::int64_t> current;
        std::int64_t standard;
        QString title, defaultItem;
    } cases[] = {
        {std::nullopt, 3, "Remind Me (3 Days Before)", "Use Default (3 Days Before)"},
        {std::nullopt, 1, "Remind Me (1 Day Before)", "Use Default (1 Day Before)"},
        {std::nullopt, 0, "Remind Me (On the Day)", "Use Default (On the Day)"},
        {14, 0, "Remind Me (14 Days Before)", "Use Default (On the Day)"},
        {5, 3, "Remind Me (5 Days Before)", "Use Default (3 Days Before)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remindMenuTitle(c.current, c.standard), c.title);
        EXPECT_EQ(remindDefaultTitle(c.standard), c.defaultItem);
    }
    EXPECT_EQ(priorityFilterOptions().front(), std::make_pair(QString(), QString("All Priorities")));
    // The filter shows the short "P4", unlike the menu title "P4 - Low" above.
    EXPECT_EQ(priorityFilterOptions().back(), std::make_pair(QString("P4"), QString("P4")));
}

TEST_F(CalendarEventsLogicTest, ForecastWeeksStartOnSundayAndKeepTheirRange) {
    // A Wednesday.
    const QDateTime now = at("2026-12-30");
    // Manual, so it forms a bar of the type "Event" beside the bills of the same week instead of
    // adding to them.
    CalendarEvent manual = event(-1, "Gym", "2026-12-31", 2000);
    const std::vector<CalendarEvent> events{
        event(1, "Power", "2026-12-30", 8000), // today, in the week of Sunday 27 December
        event(2, "Water", "2027-01-02", 1000), // the Saturday of that week
        event(3, "Gas", "2027-01-03", 500),    // a Sunday starts the next week
        event(4, "Phone", "2027-01-29", 700),  // exactly 30 days ahead
        event(5, "Rates", "2027-01-30", 300),  // 31 days ahead
        event(6, "Late", "2026-12-29", 9999),  // overdue: never counted
        event(7, "Free", "2027-01-05"),        // no amount: never counted
        event(8, "Zero", "2027-01-06", 0),     // zero still counts
        manual,
    };
    // The bars come by week and, within a week, by type. The week of 27 December has 8000 + 1000 =
    // 9000 in bills, the next one 500 + 0 = 500. Thirty days from 30 December reach 29 January, so
    // the 700 is in and the 300 of 30 January is out.
    EXPECT_EQ(cashFlowBars(events, 30, now), (std::vector<CalendarCashFlowBar>{{"2026-12-27", "Bill Due", 9000},
                                                                               {"2026-12-27", "Event", 2000},
                                                                               {"2027-01-03", "Bill Due", 500},
                                                                               {"2027-01-24", "Bill Due", 700}}))
        << "the zero bill shares the week of Sunday 3 January";
    // With 60 days the bill of 30 January comes in as well. It is the Saturday of the week
    // starting on 24 January, so that bar grows to 700 + 300 = 1000.
    EXPECT_EQ(cashFlowBars(events, 60, now).back(), (CalendarCashFlowBar{"2027-01-24", "Bill Due", 1000}));
    // A lone event without an amount gives no bar at all, not a bar of zero.
    EXPECT_TRUE(cashFlowBars({event(7, "Free", "2027-01-05")}, 90, now).empty());

    // Renewal stands first here although it has to come second: the totals go from highest to
    // lowest and equal ones by name, so the two of 500 change places. The negative total is kept
    // and comes last.
    const std::vector<CalendarCashFlowBar> tied{
        {"2027-01-03", "Renewal", 500}, {"2027-01-10", "Bill Due", 500}, {"2027-01-10", "Premium Due", -200}};
    EXPECT_EQ(typeTotals(tied), (std::vector<std::pair<QString, std::int64_t>>{
                                    {"Bill Due", 500}, {"Renewal", 500}, {"Premium Due", -200}}));
    // Equal weekly peaks name the earlier week; the later year carries its year.
    EXPECT_EQ(cashFlowSummary({{"2027-01-03", "Bill Due", 500}, {"2027-01-10", "Bill Due", 500}}, 90, now),
              ledgerMoneyText(1000, false) + " due in the next 90 days, most in the week of Jan 3, 2027.");
    EXPECT_EQ(typeColor("Premium Due"), Theme::mutedForeground());
}

TEST_F(CalendarEventsLogicTest, MonthCellsAreWholeWeeksFromTheFirstWeekday) {
    // The number of cells is the leading days of the month before plus the month's own, rounded up
    // to whole weeks. February 2026 from Monday has 6 + 28 = 34, so 35 cells; August 2026 from
    // Monday has 5 + 31 = 36, so 42. The month may be given by any of its days, such as the 10th
    // or the 30th.
    struct Case {
        QDate month;
        Qt::DayOfWeek first;
        std::size_t cells;
        QDate firstCell;
    } cases[] = {
        // February 2026 starts on a Sunday and has 28 days: four rows when Sunday comes first.
        {QDate(2026, 2, 10), Qt::Sunday, 28, QDate(2026, 2, 1)},
        {QDate(2026, 2, 10), Qt::Monday, 35, QDate(2026, 1, 26)},
        // A 31-day month starting on a Saturday takes six rows with Sunday first.
        {QDate(2026, 8, 1), Qt::Sunday, 42, QDate(2026, 7, 26)},
        {QDate(2026, 8, 1), Qt::Monday, 42, QDate(2026, 7, 27)},
        {QDate(2026, 6, 30), Qt::Monday, 35, QDate(2026, 6, 1)},
    };
    for (const Case& c : cases) {
        const auto days = monthDays(c.month, c.first);
        ASSERT_EQ(days.size(), c.cells) << c.month.toString().toStdString();
        EXPECT_EQ(days.front(), c.firstCell);
        EXPECT_EQ(days.front().dayOfWeek(), c.first);
        // The last cell falls on the weekday before the first one, which proves that the last row
        // is full.
        EXPECT_EQ(days.back().dayOfWeek(), c.first == Qt::Sunday ? Qt::Saturday : Qt::Sunday);
    }
    // Up to three entries all fit, but from four on only two are shown beside the text for the
    // rest: 4 gives 2 and "+2 more", never "+1 more".
    for (const auto& [count, shown, more] :
         std::vector<std::tuple<int, int, QString>>{{0, 0, ""}, {3, 3, ""}, {4, 2, "+2 more"}, {5, 2, "+3 more"}}) {
        EXPECT_EQ(chipsShown(count), shown);
        EXPECT_EQ(moreText(count, shown), more);
    }
    // The last argument is the current day, and "Today" is spoken only when it equals the day
    // itself.
    EXPECT_EQ(dayAccessibilityLabel(QDate(2026, 3, 4), 4, QDate(2026, 3, 4)),
              "Wednesday, March 4, 2026, Today, 4 items");
    EXPECT_EQ(dayAccessibilityLabel(QDate(2026, 3, 5), 1, QDate(2026, 3, 4)), "Thursday, March 5, 2026, 1 item");
}

TEST_F(CalendarEventsLogicTest, GridEntriesTakeTheStateThatColoursThem) {
    const QDateTime now = at("2026-03-10");
    // Both projected and completed, to show which one wins: its entry gets the state nextRepeat,
    // and an id that ends in "-next".
    CalendarEvent projected = withState(event(1, "Power", "2026-04-09", 8412), EventStatus::completed);
    projected.projected = true;
    Todo done;
    done.id = 7;
    done.title = "File taxes";
    done.dueDate = "2026-03-12";
    done.completedAt = 1.0;
    // Has no due day, so it has no place in the grid and must not become an entry.
    Todo undated;
    undated.id = 8;
    const auto entries =
        gridEntries({projected, event(2, "Rent", "2026-03-09"),
                     withState(event(3, "Tax", "2026-03-09"), EventStatus::pending, "2026-03-11"),
                     withState(event(4, "Gas", "2026-03-09"), EventStatus::acknowledged, "2026-03-10"),
                     withState(event(5, "Old", "2026-03-01"), EventStatus::dismissed), event(6, "Soon", "2026-03-10")},
                    {done, undated}, now);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].state, CalendarEntryState::nextRepeat);
    EXPECT_EQ(entries[0].id, "event-1-2026-04-09-next");
    EXPECT_EQ(entries[1].state, CalendarEntryState::overdue);
    EXPECT_EQ(entries[2].state, std::nullopt) << "snoozed past today";
    EXPECT_EQ(entries[3].state, CalendarEntryState::overdue) << "snoozed until today";
    EXPECT_EQ(entries[4].state, CalendarEntryState::dismissed);
    EXPECT_EQ(entries[5].state, std::nullopt);
    EXPECT_EQ(entries[6].title, "[Todo] File taxes");
    EXPECT_EQ(entries[6].state, CalendarEntryState::completed);
    EXPECT_EQ(chipAccessibilityLabel(entries[6]), "Todo: File taxes, completed");
    EXPECT_EQ(chipAccessibilityLabel(entries[0]), "Power, next repeat");
    // Rent, Tax and Gas are all due on the 9th. Entries are grouped by their due day, so the
    // snoozes to the 10th and 11th do not move them.
    EXPECT_EQ(entriesByDay(entries)["2026-03-09"].size(), 3u);
}

TEST_F(CalendarEventsLogicTest, GridKeysMoveTheSelectionAcrossMonths) {
    CalendarMonthGrid grid;
    // The grid is given no clock, so the days expected here are worked out from the real current
    // day and must hold on any date.
    const QDate today = QDate::currentDate();
    // No selection: the first move picks today in this month, not tomorrow.
    grid.moveSelection(1);
    EXPECT_EQ(grid.selectedDay(), today);
    // Toggling with a selection clears it; toggling again brings the same day back.
    grid.toggleSelection();
    EXPECT_EQ(grid.selectedDay(), std::nullopt);
    grid.toggleSelection();
    EXPECT_EQ(grid.selectedDay(), today);
    // From the month's last day, the next day is in the next month, and the grid follows.
    const QDate last(today.year(), today.month(), today.daysInMonth());
    // Comparing with addDays(1) keeps this right in December too, when the next day is in another
    // year.
    grid.setSelectedDay(last);
    grid.moveSelection(1);
    EXPECT_EQ(grid.selectedDay(), last.addDays(1));
    EXPECT_EQ(grid.month().month(), last.addDays(1).month());
    // In another month with no selection, a move picks that month's first day.
    grid.toggleSelection();
    // Leaves the current month with the selection still cleared, so that the next move cannot fall
    // back on today.
    grid.stepMonth(1);
    grid.moveSelection(7);
    const QDate shown = grid.month();
    // The step of 7 is not added to the first pick: without a selection the move only chooses
    // where to start.
    EXPECT_EQ(grid.selectedDay(), QDate(shown.year(), shown.month(), 1));
    // Seven days back from the 1st is always in the month before, so the grid has to follow in
    // this direction as well.
    grid.moveSelection(-7);
    EXPECT_EQ(grid.month().month(), QDate(shown.year(), shown.month(), 1).addDays(-7).month());
    // A click on the selected day clears it and picks nothing; another day is picked once.
    int picked = 0;
    QObject::connect(&grid, &CalendarMonthGrid::picked, [&] { ++picked; });
    // Relies on the moves above having left a day selected; the value is copied before the click
    // clears it.
    const QDate selectedNow = *grid.selectedDay();
    grid.pickDay(selectedNow);
    EXPECT_EQ(grid.selectedDay(), std::nullopt);
    EXPECT_EQ(picked, 0);
    grid.pickDay(selectedNow.addDays(2));
    // The count covers both clicks, so 1 means that the clearing click sent no signal.
    EXPECT_EQ(picked, 1);
    // A day selected from outside in another month brings that month in; on the 31st, Next Month clamps.
    grid.setSelectedDay(QDate(2031, 5, 20));
    EXPECT_EQ(grid.month().month(), 5);
    // The grid keeps the day it is given, here the 31st. One month on there is no such day, and
    // 2031 is not a leap year, so the step has to stop at 28 February instead of running into
    // March.
    grid.showMonth(QDate(2031, 1, 31));
    grid.stepMonth(1);
    EXPECT_EQ(grid.month(), QDate(2031, 2, 28));
    // Stepping also announces the title of the month it arrives at, for users who cannot see the
    // grid change.
    EXPECT_EQ(lastAnnouncement(), monthTitle(QDate(2031, 2, 28)));
}

} // namespace
} // namespace qor::test
