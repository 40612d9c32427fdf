// When reminders come: lead days, snoozes, late documents, todos, the cap and clock changes;
// and what the bell records of them.
#include "calendar/CalendarReminderList.h"

#include "store/records/NotificationStore.h"
#include "testing/DocumentStoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qor::test {
namespace {

using namespace std::chrono;
namespace R = CalendarReminderList;

// A local wall-clock time in the pinned zone.
CalendarClock::time_point local(const std::string& day, int hour, int minute = 0) {
    // The day must be readable, as the result of localTime is dereferenced unchecked. Minutes are
    // added as elapsed time on top of the full hour.
    return *R::localTime(day, hour) + minutes(minute);
}

// Reads an instant back in whatever zone is set at the time of the call, so expectations can be
// written as wall-clock text.
std::string localText(CalendarClock::time_point t) {
    const std::time_t s = CalendarClock::to_time_t(t);
    std::tm tm{};
    localtime_r(&s, &tm);
    char out[64];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &tm);
    return out;
}

// Leaves state and remindDays unset, so the reminder rests on the lead days the caller passes. A
// negative id makes a manual event, one without a document.
CalendarEvent due(std::int64_t id, const std::string& day) {
    CalendarEvent e;
    e.id = id;
    e.title = "Bill " + std::to_string(id);
    e.cardType = "invoice";
    e.dueDate = day;
    return e;
}

class ReminderListTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "Europe/Berlin", 1);
        // localtime_r need not look at TZ again by itself, so each setenv is followed by tzset.
        tzset();
    }
};

TEST_F(ReminderListTest, FireTimesByLeadDaysSnoozeAndLateDocuments) {
    const auto after = local("2026-03-01", 8);
    struct Case {
        std::string what;
        CalendarEvent event;
        std::map<std::int64_t, CalendarClock::time_point> added;
        std::optional<std::string> fire; // local, none: no reminder
        std::optional<CalendarClock::time_point> builtAt = std::nullopt;
    };
    CalendarEvent own = due(1, "2026-03-10");
    // Overrides the lead of 3 days given to reminders below: the event fires on its due day
    // itself.
    own.remindDays = 0;
    CalendarEvent snoozed = due(2, "2026-03-10");
    snoozed.state = EventState(EventStatus::acknowledged);
    snoozed.state->snoozedUntil = "2026-03-12";
    CalendarEvent badSnooze = snoozed;
    // With the snooze unusable the usual rule applies again: the 10th less three days is the 7th.
    badSnooze.state->snoozedUntil = "soon";
    CalendarEvent done = due(3, "2026-03-10");
    done.state = EventState(EventStatus::completed);
    CalendarEvent manual = due(-4, "2026-03-02");
    // The late rows in numbers: due 1 March less three days is 26 February 09:00, already gone
    // when the document is added on the 28th at 14:00, so it fires at 14:10. Asked at 14:05 that
    // is still ahead; asked at 14:10 it is not. Added at 23:55 on the due day, ten minutes more
    // would fall on the next day, so there is none. The manual event has id -4 while its added
    // time stands under 4, so a lookup that lost the sign would wrongly give it a late reminder.
    const Case cases[] = {
        {"three days before", due(5, "2026-03-10"), {}, "2026-03-07 09:00"},
        {"its own lead days", own, {}, "2026-03-10 09:00"},
        {"snoozed past the due day", snoozed, {}, "2026-03-12 09:00"},
        {"an unreadable snooze is passed over", badSnooze, {}, "2026-03-07 09:00"},
        {"closed", done, {}, std::nullopt},
        {"an unreadable due day", due(6, "next week"), {}, std::nullopt},
        {"filed after its time: ten minutes later",
         due(7, "2026-03-01"),
         {{7, local("2026-02-28", 14)}},
         "2026-02-28 14:10",
         local("2026-02-28", 14, 5)},
        {"built after those ten minutes",
         due(7, "2026-03-01"),
         {{7, local("2026-02-28", 14)}},
         std::nullopt,
         local("2026-02-28", 14, 10)},
        {"filed late on its due day: too late",
         due(8, "2026-03-01"),
         {{8, local("2026-03-01", 23, 55)}},
         std::nullopt,
         local("2026-03-01", 23, 56)},
        {"a manual event is never late",
         manual,
         {{4, local("2026-02-28", 14)}},
         std::nullopt,
         local("2026-02-28", 14, 5)},
        {"exactly now is not later", due(9, "2026-03-04"), {}, std::nullopt, local("2026-03-01", 9)},
    };
    for (const Case& c : cases) {
        const auto list = R::reminders({c.event}, {}, c.builtAt.value_or(after), 64, c.added, 3);
        // Must be an ASSERT: list[0] below is read only when one reminder is known to be there.
        ASSERT_EQ(list.size(), c.fire ? 1u : 0u) << c.what;
        if (c.fire) {
            EXPECT_EQ(localText(list[0].fire), *c.fire) << c.what;
        }
    }
    // The identifier carries the due day, not the 7th on which it fires.
    EXPECT_EQ(R::reminders({due(1, "2026-03-10")}, {}, after, 64, {}, 3)[0].id, "calendar.event.1.2026-03-10");
}

TEST_F(ReminderListTest, TodosTheDayBeforeAndOnlyTheEarliest64) {
    std::vector<CalendarEvent> events;
    std::vector<Todo> todos;
    for (int i = 0; i < 35; ++i) {
        events.push_back(due(100 + i, *addDays("2026-04-10", i)));
        todos.push_back(
            {200 + i, std::nullopt, "Todo", "", Todo::Priority::p3, addDays("2026-04-08", i), std::nullopt, 0});
    }
    todos.push_back({999, std::nullopt, "Done", "", Todo::Priority::p3, "2026-04-20", 1.0, 0});
    const auto list = R::reminders(events, todos, local("2026-03-01", 8), R::pendingLimit, {}, 3);
    ASSERT_EQ(list.size(), 64u);
    // The 10th's event and the 8th's todo both fire on the 7th: the event first.
    EXPECT_EQ(list[0].id, "calendar.event.100.2026-04-10");
    EXPECT_EQ(list[1].id, "calendar.todo.200");
    EXPECT_EQ(localText(list[1].fire), "2026-04-07 09:00");
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto& a, auto& b) { return a.fire < b.fire; }));
    // A todo due tomorrow, asked after today's 09:00, has no reminder.
    EXPECT_TRUE(R::reminders({}, {todos[0]}, local("2026-04-07", 9, 1), 64, {}, 3).empty());
}

TEST_F(ReminderListTest, AClockChangeAtNineMovesTheReminderToTheNextExistingTime) {
    // Summer time starting at 09:00 local: that hour does not exist on the day.
    setenv("TZ", "XST-1XDT,M3.5.0/9,M10.5.0/3", 1);
    tzset();
    // 29 March 2026 is the last Sunday of the month, when this zone's clock jumps from 09:00 to
    // 10:00.
    const auto fire = R::fireTime("2026-03-29");
    ASSERT_TRUE(fire);
    EXPECT_EQ(localText(*fire), "2026-03-29 10:00");
    EXPECT_EQ(localText(*R::fireTime("2026-03-30")), "2026-03-30 09:00");
}

TEST_F(ReminderListTest, IdentifiersParseOnlyTheirOwnForms) {
    EXPECT_EQ(R::eventKeyOf("calendar.event.42.2026-03-15"), (std::pair<std::int64_t, std::string>{42, "2026-03-15"}));
    EXPECT_EQ(R::eventKeyOf("calendar.event.-7.2026-03-15"), (std::pair<std::int64_t, std::string>{-7, "2026-03-15"}));
    // The number with twenty digits does not fit 64 bits and must be refused, not wrapped; a minus
    // sign alone is no number either.
    for (const char* bad : {"calendar.event.7", "calendar.event.x.2026-03-15", "calendar.event.99999999999999999999.d",
                            "calendar.event.-.2026-03-15", "calendar.todo.3"})
        EXPECT_FALSE(R::eventKeyOf(bad)) << bad;
    EXPECT_EQ(R::todoIDOf("calendar.todo.12"), 12);
    for (const char* bad : {"calendar.todo.-3", "calendar.todo.12a", "calendar.todo.", "calendar.event.1.x"})
        EXPECT_FALSE(R::todoIDOf(bad)) << bad;
}

class ReminderBellTest : public DocumentStoreTest {
protected:
    void SetUp() override {
        // The zone is set before the base fixture's SetUp, so whatever that does with local time
        // already sees Berlin.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        DocumentStoreTest::SetUp();
    }
};

TEST_F(ReminderBellTest, TheBellRecordsEachFireDayOnceAndFinishedItemsTurnRead) {
    const auto body = [](const CalendarReminder& r) { return "Due on " + r.due; };
    // Takes its id from a saved document, so its row can point at one; the gym event's negative id
    // leaves documentID empty.
    CalendarEvent power =
        due(addSaved("power.pdf", cardOf("utility_bill", 8000, "2026-03-01", "City Power")), "2026-03-10");
    CalendarEvent gym = due(-3, "2026-03-09");
    Todo call{7, std::nullopt, "Call the bank", "", Todo::Priority::p1, "2026-03-08", std::nullopt, 0};
    // All three have fired by now: gym on the 6th, power and the call on the 7th, each at 09:00.
    const auto now = local("2026-03-08", 12);
    R::recordDueReminders(*store, {power, gym}, {call}, now, 3, body);
    // The same call again must add no row, since each source is already in the bell.
    R::recordDueReminders(*store, {power, gym}, {call}, now, 3, body);
    auto bell = store->bell().notifications(10);
    ASSERT_EQ(bell.size(), 3u);
    for (const BellNotification& n : bell) {
        // A source is the reminder's identifier plus the day it fired, which is what tells two
        // reminders of one event apart.
        if (n.source == "reminder:" + R::eventIdentifier(power) + "@2026-03-07") {
            EXPECT_EQ(n.documentID, power.id);
            EXPECT_EQ(n.title, "Reminder: " + power.title);
            EXPECT_EQ(n.body, "Due on 2026-03-10");
        } else if (n.source == "reminder:calendar.event.-3.2026-03-09@2026-03-06") {
            EXPECT_FALSE(n.documentID);
        } else {
            EXPECT_EQ(n.source, "reminder:calendar.todo.7@2026-03-07");
        }
    }
    // Snoozed to another day it is recorded again; completed, its rows turn read.
    power.state = EventState(EventStatus::pending);
    power.state->snoozedUntil = "2026-03-09";
    // An hour after the snoozed reminder's 09:00. The identifier is unchanged, but the fire day is
    // now the 9th, so a fourth row appears.
    R::recordDueReminders(*store, {power}, {}, local("2026-03-09", 10), 3, body);
    EXPECT_EQ(store->bell().notifications(10).size(), 4u);
    power.state->status = EventStatus::completed;
    call.completedAt = 1.0;
    R::recordDueReminders(*store, {power}, {call}, local("2026-03-09", 11), 3, body);
    // Both of power's rows turn read, whichever day they fired. Gym was left out of the last two
    // calls, and its row stays unread: absence does not count as finished.
    for (const BellNotification& n : store->bell().notifications(10))
        EXPECT_EQ(n.isRead(), n.source->find(".-3.") == std::string::npos) << *n.source;
}

} // namespace
} // namespace qor::test
