// The events tab's filters, groups and row texts over calendar events, at a pinned moment.
#include "helpers/CalendarEventFilter.h"

#include "guitesting/TestSupport.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// Wednesday 2026-03-18, noon, in the tests' zone.
const QDateTime now(QDate(2026, 3, 18), QTime(12, 0));

// The state stays unset here, and the filters below count such an event as pending.
CalendarEvent event(std::int64_t id, const QString& title, const QString& due) {
    CalendarEvent e;
    e.id = id;
    e.title = title.toStdString();
    e.printedName = e.title;
    e.cardType = "invoice";
    e.dueDate = due.toStdString();
    return e;
}

CalendarEvent withStatus(CalendarEvent e, EventStatus status) {
    e.state = EventState(status);
    return e;
}

// Keeps the order, so the comparisons below check the sequence as well as the selection.
std::vector<std::int64_t> ids(const std::vector<CalendarEvent>& events) {
    std::vector<std::int64_t> out;
    for (const CalendarEvent& e : events) out.push_back(e.id);
    return out;
}

TEST(CalendarEventFilterTest, ListFiltersBySearchStatusPriorityAndCard) {
    app();
    // Due today but snoozed until the 19th, one day past the pinned now, so the open lists leave
    // it out. Its copy, snoozed until the 18th, is back in them.
    CalendarEvent snoozedTomorrow = withStatus(event(1, "Snoozed", "2026-03-18"), EventStatus::pending);
    snoozedTomorrow.state->snoozedUntil = "2026-03-19";
    CalendarEvent snoozedToday = snoozedTomorrow;
    snoozedToday.id = 2;
    snoozedToday.state->snoozedUntil = "2026-03-18";
    CalendarEvent acknowledged =
        withStatus(event(3, "Stadtwerke M\u00fcnchen", "2026-03-10"), EventStatus::acknowledged);
    acknowledged.priority = 2;
    // The payment in paidBy is what puts this event under the auto-completed card.
    CalendarEvent paid = withStatus(event(4, "Paid", "2026-02-20"), EventStatus::completed);
    paid.cents = 100;
    paid.state->paidBy = EventPayment{"X", "2026-03-02", 100};
    CalendarEvent dismissed = withStatus(event(5, "Dismissed", "2026-03-19"), EventStatus::dismissed);
    // Its date has passed, but as an expiry it belongs to the expired group and not under the
    // overdue card.
    CalendarEvent warranty = event(6, "Warranty", "2026-03-01");
    warranty.expiry = true;
    warranty.dateKind = ExpiryKind::warranty;
    warranty.notes = "Keep the Receipt";
    CalendarEvent nextMonth = event(7, "Later", "2026-04-02");
    CalendarEvent yesterday = event(8, "Yesterday", "2026-03-17");
    const std::vector<CalendarEvent> all{snoozedTomorrow, snoozedToday, acknowledged, paid,
                                         dismissed,       warranty,     nextMonth,    yesterday};
    struct Case {
        std::string what;
        CalendarEventFilter filter;
        std::vector<std::int64_t> shown;
    };
    // The filter's fields are search, status, priority and card. The default drops 1 (snoozed), 4
    // (completed) and 5 (dismissed). Overdue keeps 3 and 8, due on the 10th and 17th, but not the
    // warranty of the 1st. This month keeps only 2: 3, 6 and 8 lie before today and 7 falls in
    // April.
    const Case cases[] = {
        {"default: open, not snoozed past today", {}, {2, 3, 6, 7, 8}},
        {"search with spaces around, any case", {" \tM\u00dcNCHEN ", "active", "", std::nullopt}, {3}},
        {"search in notes", {"receipt", "active", "", std::nullopt}, {6}},
        {"pending hides acknowledged", {"", "pending", "", std::nullopt}, {2, 6, 7, 8}},
        {"a priority hides the unprioritised", {"", "active", "P2", std::nullopt}, {3}},
        {"overdue card: no expiry", {"", "active", "", CalendarCardFilter::overdue}, {3, 8}},
        {"this week", {"", "active", "", CalendarCardFilter::thisWeek}, {2}},
        {"this month: from today on", {"", "active", "", CalendarCardFilter::thisMonth}, {2}},
        {"auto-completed whatever the status", {"", "dismissed", "P4", CalendarCardFilter::autoCompleted}, {4}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(c.filter.apply(all, now)), c.shown) << c.what;
    // The month view also keeps the completed event 4, while the snoozed 1 and the dismissed 5
    // stay out.
    EXPECT_EQ(ids(CalendarEventFilter{}.applyForMonth(all, now)), (std::vector<std::int64_t>{2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(CalendarEventGroup(warranty, now), CalendarEventGroup(CalendarEventGroup::Case::expired));
    EXPECT_EQ(CalendarEventGroup(yesterday, now).title(), "Overdue");
    EXPECT_EQ(CalendarEventGroup(paid, now).title(), "Completed");
    EXPECT_EQ(CalendarEventGroup::all().size(), 8u);
    EXPECT_EQ(calendarCardFilter("Due This Week"), CalendarCardFilter::thisWeek);
    // The card's name is matched with its exact case.
    EXPECT_FALSE(calendarCardFilter("due this week"));
}

TEST(CalendarEventFilterTest, RowTextsByStateKindAndDistance) {
    app();
    CalendarEvent completed = withStatus(event(1, "A", "2026-03-10"), EventStatus::completed);
    EXPECT_EQ(rowTexts(completed, now).first, "Completed");
    // An amount turns the wording of a completed event from "Completed" to "Paid".
    completed.cents = 5;
    EXPECT_EQ(rowTexts(completed, now).first, "Paid");
    // Ten days off, the row leads with the plain date; at seven days, below, it still leads with
    // the text from dueText. Qt numbers weekdays from Monday as 1, so Saturday the 28th is 6 and
    // Wednesday the 25th is 3.
    const auto far = rowTexts(event(2, "B", "2026-03-28"), now);
    EXPECT_EQ(far.first, calendarDayText("2026-03-28", now));
    EXPECT_EQ(far.second, QLocale().dayName(6, QLocale::ShortFormat));
    const auto week = rowTexts(event(3, "C", "2026-03-25"), now);
    EXPECT_EQ(week.first, dueText("2026-03-25", now));
    EXPECT_EQ(week.second, QLocale().dayName(3, QLocale::ShortFormat) + ", " + calendarDayText("2026-03-25", now));
    // A date that can't be parsed is shown as it stands, with no second text.
    EXPECT_EQ(rowTexts(event(4, "D", "someday"), now), (std::pair<QString, QString>{"someday", ""}));
    CalendarEvent warranty = event(5, "W", "2026-03-19");
    warranty.expiry = true;
    warranty.dateKind = ExpiryKind::warranty;
    EXPECT_EQ(rowTexts(warranty, now).first, "Ends tomorrow");
    warranty.dueDate = "2026-03-15";
    EXPECT_EQ(rowTexts(warranty, now).first, "Ended");
    EXPECT_EQ(repeatLabel(RecurrenceRule::monthly, 1), "Monthly");
    EXPECT_EQ(repeatLabel(RecurrenceRule::quarterly, 2), "Every 2 quarters");
    EXPECT_EQ(eventsNoun(1, "active", false), "active event");
    // The auto-completed flag wins over the status word.
    EXPECT_EQ(eventsNoun(3, "active", true), "auto-completed events");
}

TEST(CalendarEventFilterTest, UpcomingRepeatsOfEachSeriesAndTheEventOfAReminder) {
    app();
    CalendarEvent first = event(9, "Power", "2026-03-20");
    first.occurrence = first.printed = "2026-03-20";
    first.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    // Differs from the first in its id alone, so both belong to one series. The event without a
    // recurrence adds no repeats.
    CalendarEvent same = first;
    same.id = 10;
    CalendarEvent once = event(11, "Once", "2026-03-21");
    const auto repeats = upcomingRepeats({first, same, once}, 3, now);
    ASSERT_EQ(repeats.size(), 3u);
    // Of two events of one date in the series the first is projected from.
    EXPECT_EQ(repeats[0].id, 9);
    // Monthly from 20 March gives 20 April, 20 May and 20 June.
    EXPECT_EQ(repeats[2].dueDate, "2026-06-20");
    EXPECT_TRUE(repeats[0].projected);
    // The reminder's id holds the event's id and the occurrence date. The real event answers to
    // it; the lookup after this one finds nothing, although the first repeat falls on 20 April.
    EXPECT_EQ(eventForReminder("calendar.event.9.2026-03-20", {repeats[0], first})->id, 9);
    EXPECT_FALSE(eventForReminder("calendar.event.9.2026-04-20", repeats));
}

} // namespace
} // namespace qor::test
