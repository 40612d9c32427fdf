// Repeats expanded from stored states and a repeating bill handed over to its payee's next bill.
#include "calendar/CalendarDerivation.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using CalendarModel::EventStates;

// Two bills that differ only in id and day read as one payee's, which the hand-over and statement
// tests rely on.
CalendarEvent bill(std::int64_t id, const std::string& due, std::int64_t cents = 5000) {
    CalendarEvent e;
    e.id = id;
    e.title = "City Power";
    e.printedName = "City Power";
    e.cardType = "utility_bill";
    e.dueDate = due;
    e.cents = cents;
    return e;
}

EventState completed(std::optional<EventPayment> payment = std::nullopt) {
    EventState state(EventStatus::completed);
    state.paidBy = std::move(payment);
    return state;
}

// Priority and remindDays are set so that the hand-over test can find them again on the payee's
// next bill.
EventState ruled(EventStatus status, std::int64_t priority = 2) {
    EventState state(status);
    state.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
    state.priority = priority;
    state.remindDays = 4;
    return state;
}

// Puts the order, the number and the taken-over marks of the events into one comparison.
std::vector<std::string> keys(const std::vector<CalendarEvent>& events) {
    std::vector<std::string> out;
    for (const CalendarEvent& e : events) out.push_back(e.key() + (e.takenOver ? " taken" : ""));
    return out;
}

// The list runs on from the head past closed occurrences and past open ones whose next day has a
// state, up to the first open one without such a successor. Those before the last are marked taken
// over.
TEST(CalendarRepeatTest, OccurrencesGoOnWhileClosedOrStated) {
    const CalendarEvent head = bill(1, "2025-01-10");
    struct Case {
        std::string what;
        EventStates states;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"no rule: the event alone", {}, {"1-2025-01-10"}},
        {"open head: the last shown", {{{1, "2025-01-10"}, ruled(EventStatus::pending)}}, {"1-2025-01-10"}},
        {"completed head: its next occurrence follows",
         {{{1, "2025-01-10"}, ruled(EventStatus::completed)}},
         {"1-2025-01-10 taken", "1-2025-02-10"}},
        {"a dismissed repeat is followed by the next",
         {{{1, "2025-01-10"}, ruled(EventStatus::completed)}, {{1, "2025-02-10"}, EventState(EventStatus::dismissed)}},
         {"1-2025-01-10 taken", "1-2025-02-10 taken", "1-2025-03-10"}},
        {"an open one goes on when the next day has a state",
         {{{1, "2025-01-10"}, ruled(EventStatus::pending)}, {{1, "2025-02-10"}, EventState(EventStatus::pending)}},
         {"1-2025-01-10 taken", "1-2025-02-10"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys(CalendarModel::occurrences(head, c.states, std::nullopt)), c.shown) << c.what;

    // A rule ending on or before the due day repeats nothing; an interval of 0 steps by 1.
    EventState ended = ruled(EventStatus::completed);
    // The head is completed, which would otherwise bring 2025-02-10; an end date on its own day
    // stops that.
    ended.recurrence->endDate = "2025-01-10";
    EXPECT_EQ(CalendarModel::occurrences(head, {{{1, "2025-01-10"}, ended}}, std::nullopt).size(), 1u);
    EventState zero = ruled(EventStatus::completed);
    // Taken literally, an interval of 0 would give the head's own day again.
    zero.recurrence->interval = 0;
    const auto stepped = CalendarModel::occurrences(head, {{{1, "2025-01-10"}, zero}}, std::nullopt);
    // Ends the test if the second event is missing, as it is read next.
    ASSERT_EQ(stepped.size(), 2u);
    EXPECT_EQ(stepped[1].dueDate, "2025-02-10");
}

TEST(CalendarRepeatTest, AMovedOccurrenceKeepsItsDayInTheSeries) {
    EventState moved = ruled(EventStatus::completed);
    // Only the due day moves. The occurrence stays 2025-01-10, the key its state is stored under,
    // while the anchor becomes 2025-01-12 and the next repeat is counted from there to 2025-02-12.
    moved.rescheduledTo = "2025-01-12";
    const auto events = CalendarModel::occurrences(bill(1, "2025-01-10"), {{{1, "2025-01-10"}, moved}}, std::nullopt);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].dueDate, "2025-01-12");
    EXPECT_EQ(events[0].occurrence, "2025-01-10");
    EXPECT_EQ(events[1].anchor, "2025-01-12");
    EXPECT_EQ(events[1].occurrence, "2025-02-12");
}

// The rule predicts 2025-02-10. A bill of the same payee up to 7 days either side settles with the
// repeat: 2025-02-03 and 2025-02-17 do, while 2025-02-18, 8 days off, leaves both bills standing
// alone.
TEST(CalendarRepeatTest, HandOverToThePayeesNextBill) {
    struct Case {
        std::string what;
        std::string nextBill;
        EventStates states;
        std::vector<std::string> shown;
        // Whether the last event got its rule from the earlier bill.
        bool carried;
        // Whether a completed state for the real bill is handed back for storing.
        bool written;
    };
    const EventPayment paid{"CITY POWER", "2025-02-09", 5000};
    const Case cases[] = {
        {"7 days after the predicted day",
         "2025-02-17",
         {{{1, "2025-01-10"}, ruled(EventStatus::pending)}},
         {"1-2025-01-10 taken", "2-2025-02-17"},
         true,
         false},
        {"7 days before",
         "2025-02-03",
         {{{1, "2025-01-10"}, ruled(EventStatus::pending)}},
         {"1-2025-01-10 taken", "2-2025-02-03"},
         true,
         false},
        {"8 days off: no hand-over",
         "2025-02-18",
         {{{1, "2025-01-10"}, ruled(EventStatus::pending)}},
         {"1-2025-01-10", "2-2025-02-18"},
         false,
         false},
        {"an open repeat gives way to the real bill",
         "2025-02-13",
         {{{1, "2025-01-10"}, ruled(EventStatus::completed)}, {{1, "2025-02-10"}, EventState(EventStatus::pending)}},
         {"1-2025-01-10 taken", "2-2025-02-13"},
         true,
         false},
        {"a paid repeat takes the real bill",
         "2025-02-13",
         {{{1, "2025-01-10"}, ruled(EventStatus::completed)}, {{1, "2025-02-10"}, completed(paid)}},
         {"1-2025-01-10 taken", "1-2025-02-10 taken", "1-2025-03-10"},
         false,
         true},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so its size counts just that case's writes.
        EventStates writeBack;
        const auto events =
            CalendarModel::settleGroup({bill(1, "2025-01-10"), bill(2, c.nextBill)}, c.states, writeBack);
        EXPECT_EQ(keys(events), c.shown) << c.what;
        // After a hand-over this is the real bill; in the paid case it is the next repeat,
        // 2025-03-10, and in the 8-day case the second bill on its own.
        const CalendarEvent& last = events.back();
        EXPECT_EQ(last.carried, c.carried) << c.what;
        if (c.carried) {
            EXPECT_EQ(last.recurrence, c.states.at({1, "2025-01-10"}).recurrence) << c.what;
            EXPECT_EQ(last.priority, 2);
            EXPECT_EQ(last.remindDays, 4);
            // The origin holds the key the rule was stored under.
            EXPECT_EQ(last.origin, (EventKey{1, "2025-01-10"}));
        }
        EXPECT_EQ(writeBack.size(), c.written ? 1u : 0u) << c.what;
        if (c.written) {
            // The payment made on the repeat counts for bill 2, under that bill's own id and day.
            EXPECT_EQ(writeBack.at({2, c.nextBill}).status, EventStatus::completed);
            EXPECT_EQ(writeBack.at({2, c.nextBill}).paidBy, paid);
        }
    }
}

TEST(CalendarRepeatTest, OlderStatementsOfASeriesCountAsCompleted) {
    CalendarEvent older = bill(1, "2025-01-10"), old = bill(2, "2025-02-10"), newest = bill(3, "2025-03-10");
    for (CalendarEvent* e : {&older, &old, &newest}) e->cardType = "card_statement";
    // Only the middle statement has a stored state, so the test sees both a state added and one
    // kept.
    const EventStates stored{{{2, "2025-02-10"}, EventState(EventStatus::dismissed)}};
    const EventStates states = CalendarModel::supersedeOlderStatements({older, old, newest}, stored);
    EXPECT_EQ(states.at({1, "2025-01-10"}).status, EventStatus::completed);
    EXPECT_EQ(states.at({2, "2025-02-10"}).status, EventStatus::dismissed);
    EXPECT_FALSE(states.count({3, "2025-03-10"}));
    // With an invoice as the newest, the two statements before it are not superseded and the
    // stored states come back unchanged.
    newest.cardType = "invoice";
    EXPECT_EQ(CalendarModel::supersedeOlderStatements({older, old, newest}, stored), stored);
}

} // namespace
} // namespace qor::test
