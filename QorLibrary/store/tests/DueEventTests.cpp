// Due-event states: both tables read as one map, the hand marking of bills with its custody
// events, moving a repeating series, and the reminders of deleted todos.
#include "testing/DocumentStoreTestSupport.h"
#include "store/records/NotificationStore.h"
#include "store/money/DueEventStore.h"

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

// Fixture with one bill document and one manual event. An EventKey pairs an id with a due date,
// and the sign of the id picks the table: a positive id is a document and lives in event_states, a
// negative one is a manual event, so {-7, "2026-03-15"} is event 7 in manual_event_states.
class DueEventTest : public DocumentStoreTest {
protected:
    void SetUp() override {
        DocumentStoreTest::SetUp();
        DocumentCard card = cardOf("utility_bill", 12000, "2026-03-01", "City Power");
        card.transactions = {line("City Power", 12000, K::bill, "2026-03-01")};
        bill = addSaved("power.pdf", card);
        execute("INSERT INTO manual_events (id, title, due_date, created_at) VALUES (7, 'Rent', '2026-03-15', 0)");
    }
    // Reads the whole map again at each call, so a test sees what is in the database and not an
    // earlier copy. A key without a state makes at() throw, which fails the test instead of
    // comparing against a default state.
    EventState stored(const EventKey& key) { return store->dueEvents().eventStates().at(key); }
    // Money leaving the account is negative here: a bill of 12000 is matched by a line of -12000.
    // The occurrence is fixed at 0.
    void bankLine(const std::string& date, const std::string& description, Cents cents) {
        execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                "VALUES (14, ?1, ?2, ?3, 0, 0)",
                {date, description, cents});
    }
    // Looks at the raw columns because the tests must see that all three are NULL, which the
    // EventState does not show directly. It queries event_states alone, so it does not work for
    // manual events, and at(0) throws when the row is missing.
    SQLRow paymentColumns(std::int64_t id, const std::string& day) {
        return rows("SELECT paid_by, paid_on, paid_cents FROM event_states WHERE document_id = ?1 AND due_date = ?2",
                    {id, day})
            .at(0);
    }

    std::int64_t bill = 0;
};

// Writes one manual state and two document states, then expects a single map holding all three.
// Fields are compared one by one because the time of writing differs from what the test's own
// objects carry.
TEST_F(DueEventTest, StatesOfBothTablesReadBackAsWritten) {
    EventState manual(EventStatus::acknowledged);
    manual.recurrence = EventRecurrence{RecurrenceRule::monthly, 2, std::string("2026-12-31")};
    manual.priority = 2;
    manual.remindDays = 3;
    manual.snoozedUntil = "2026-03-10";
    store->dueEvents().writeEventState(manual, {-7, "2026-03-15"});
    // Proves the sign rule at the table itself: the key held -7, the stored event_id is 7.
    EXPECT_EQ(value("SELECT count(*) FROM manual_event_states WHERE event_id = 7 AND due_date = '2026-03-15'"), 1);

    // With both payments set, only paidBy comes back. With recorded alone, the day and cents
    // survive but the name is lost, so "dropped" reads back as an empty string. Status does not
    // tell the two apart: other tests here read a paidBy on a pending state and a recorded payment
    // on a completed one.
    EventState paid(EventStatus::completed);
    paid.paidBy = EventPayment{"CITY POWER", "2026-03-01", 12000};
    paid.recorded = EventPayment{"ignored", "2026-02-01", 100};
    store->dueEvents().writeEventState(paid, {bill, "2026-03-01"});
    EventState part(EventStatus::pending);
    part.recorded = EventPayment{"dropped", "2026-03-02", 2500};
    store->dueEvents().writeEventState(part, {bill, "2026-04-01"});

    const auto states = store->dueEvents().eventStates();
    ASSERT_EQ(states.size(), 3u);
    const EventState& m = states.at({-7, "2026-03-15"});
    EXPECT_EQ(m.status, EventStatus::acknowledged);
    EXPECT_EQ(m.recurrence, manual.recurrence);
    EXPECT_EQ(m.priority, 2);
    EXPECT_EQ(m.remindDays, 3);
    EXPECT_EQ(m.snoozedUntil, "2026-03-10");
    EXPECT_EQ(states.at({bill, "2026-03-01"}).paidBy, paid.paidBy);
    EXPECT_EQ(states.at({bill, "2026-03-01"}).recorded, std::nullopt);
    EXPECT_EQ(states.at({bill, "2026-04-01"}).recorded, (EventPayment{"", "2026-03-02", 2500}));
    EXPECT_EQ(states.at({bill, "2026-04-01"}).paidBy, std::nullopt);
    // The time of writing is stored, whatever the state carried.
    EXPECT_GT(std::chrono::system_clock::now() - m.updatedAt, std::chrono::seconds(-5));
    // The two bounds leave room for a coarser stored time and a slow run: the age may lie between
    // -5 and 60 seconds.
    EXPECT_LT(std::chrono::system_clock::now() - m.updatedAt, std::chrono::seconds(60));
    // Equality of states includes updatedAt, so two states that differ by one second in it alone
    // are unequal.
    EventState later = m;
    later.updatedAt += std::chrono::seconds(1);
    EXPECT_NE(later, m);
}

// A value that cannot be read must not make the whole map unreadable: the affected field takes a
// default while the rest of the row is kept.
TEST_F(DueEventTest, UnreadableColumnsFallBack) {
    // The columns are SQLValue and not typed fields, so that a case can bind text where a number
    // belongs and the reverse.
    struct Case {
        SQLValue status, interval, priority, updated;
        EventStatus readStatus;
        std::int64_t readInterval;
        std::optional<std::int64_t> readPriority;
    };
    // An unknown or numeric status reads as pending. An interval of 0, -3 or "two" reads as 1,
    // while 2 is kept. Priorities 0, 5 and "p1" read as none, while 1 is kept.
    const Case cases[] = {
        {"snoozed", 0, 0, "x", EventStatus::pending, 1, std::nullopt},
        {"dismissed", -3, 5, 12.5, EventStatus::dismissed, 1, std::nullopt},
        {"completed", 2, 1, 1.0, EventStatus::completed, 2, 1},
        {7, "two", "p1", SQLValue(), EventStatus::pending, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case uses the same document and day, so the row of the case before has to go first.
        execute("DELETE FROM event_states");
        // The rule is 'weekly' in each case, which keeps the recurrence present so that its
        // interval can be read below. The NULL time of the last case is turned into 0 by coalesce
        // before it is stored.
        execute("INSERT INTO event_states (document_id, due_date, status, recurrence, recurrence_interval, "
                "updated_at, priority) VALUES (?1, '2026-03-01', ?2, 'weekly', ?3, coalesce(?4, 0), ?5)",
                {bill, c.status, c.interval, c.updated, c.priority});
        const EventState state = stored({bill, "2026-03-01"});
        EXPECT_EQ(state.status, c.readStatus);
        EXPECT_EQ(state.recurrence->interval, c.readInterval);
        EXPECT_EQ(state.priority, c.readPriority);
    }
    // An unknown rule drops the whole recurrence, interval included, whereas a bad interval alone
    // only falls back to 1. A time that is not a number reads as the clock's epoch.
    execute("UPDATE event_states SET recurrence = 'fortnightly', updated_at = 'soon'");
    EXPECT_EQ(stored({bill, "2026-03-01"}).recurrence, std::nullopt);
    EXPECT_EQ(stored({bill, "2026-03-01"}).updatedAt, std::chrono::system_clock::time_point());
}

// The third argument names the custody event to write with the state. It takes effect for a
// document key, is ignored for a manual one, and nullopt writes the state alone.
TEST_F(DueEventTest, CustodyTypesGoWithDocumentEventsOnly) {
    store->dueEvents().saveEventState(EventState(EventStatus::completed), {-7, "2026-03-15"}, "bill_marked_paid");
    store->dueEvents().saveEventState(EventState(EventStatus::acknowledged), {bill, "2026-03-01"}, std::nullopt);
    // The emptiness test comes first because back() on an empty vector is undefined.
    EXPECT_TRUE(custodyTypes(bill).empty() || custodyTypes(bill).back() != "bill_part_paid");
    store->dueEvents().saveEventState(EventState(EventStatus::pending), {bill, "2026-03-01"}, "bill_part_paid");
    EXPECT_EQ(custodyTypes(bill).back(), "bill_part_paid");
    // The count covers the whole table, so it also shows that the type passed with the manual
    // event was not filed under some other document.
    EXPECT_EQ(value("SELECT count(*) FROM custody_events WHERE type = 'bill_marked_paid'"), 0);
    // A state whose key names no document is refused, and no custody event is left behind.
    const auto before = value("SELECT count(*) FROM custody_events");
    // No document 999 exists, so the call has to throw. The unchanged count afterwards shows that
    // state and custody event stand or fall together.
    EXPECT_FALSE(failureText([&] {
                     store->dueEvents().saveEventState(EventState(), {999, "2026-03-01"}, "bill_part_paid");
                 }).empty());
    EXPECT_EQ(value("SELECT count(*) FROM custody_events"), before);
    EXPECT_EQ(brokenCustodySequence(store->database()), 0);
}

// Marking a bill paid changes the status of the existing row and leaves its other fields: the 4000
// recorded as a part payment and priority 1 are both still there after the bill turns completed.
TEST_F(DueEventTest, MarkingPaidByHandKeepsPartPayments) {
    EventState part(EventStatus::pending);
    part.recorded = EventPayment{"", "2026-02-20", 4000};
    part.priority = 1;
    store->dueEvents().writeEventState(part, {bill, "2026-03-01"});
    store->dueEvents().markBillPaid(true, bill, "2026-03-01");
    const EventState state = stored({bill, "2026-03-01"});
    EXPECT_EQ(state.status, EventStatus::completed);
    EXPECT_EQ(state.recorded, part.recorded);
    EXPECT_EQ(state.priority, 1);
    EXPECT_EQ(custodyTypes(bill).back(), "bill_marked_paid");
    // A new row marked paid has no payment.
    store->dueEvents().markBillPaid(true, bill, "2026-04-01");
    EXPECT_EQ(paymentColumns(bill, "2026-04-01"), (SQLRow{SQLValue(), SQLValue(), SQLValue()}));
}

// Walks through three sources for the payment of an unpaid bill, in this order: nothing to take, a
// matching bank line, and a payment the row already has. The order matters, since the bank line
// stays in the database once it is added.
TEST_F(DueEventTest, MarkingUnpaidKeepsAPaymentOrTakesTheLastMatch) {
    store->dueEvents().markBillPaid(false, bill, "2026-03-01");
    EXPECT_EQ(paymentColumns(bill, "2026-03-01"), (SQLRow{SQLValue(), SQLValue(), SQLValue()}));
    EXPECT_EQ(custodyTypes(bill).back(), "bill_marked_unpaid");

    // Added only now, because the first marking had to find no match. The line dated 2026-03-02 is
    // then taken for the bill due 2026-04-01, and its -12000 is stored as a positive 12000.
    bankLine("2026-03-02", "CITY POWER AUTOPAY", -12000);
    store->dueEvents().markBillPaid(false, bill, "2026-04-01");
    EXPECT_EQ(stored({bill, "2026-04-01"}).paidBy, (EventPayment{"CITY POWER AUTOPAY", "2026-03-02", 12000}));

    // This replaces the empty row left by the first marking. The bank line would match here too,
    // but the CHECK 104 payment already on the row wins, and it stays even though the status goes
    // back to pending.
    EventState paid(EventStatus::completed);
    paid.paidBy = EventPayment{"CHECK 104", "2026-02-27", 12000};
    store->dueEvents().writeEventState(paid, {bill, "2026-03-01"});
    store->dueEvents().markBillPaid(false, bill, "2026-03-01");
    EXPECT_EQ(stored({bill, "2026-03-01"}).paidBy, paid.paidBy);
    EXPECT_EQ(stored({bill, "2026-03-01"}).status, EventStatus::pending);
}

// Adds short helpers for series of states, where the first state holds the recurrence and later
// ones are plain rows on the days it yields.
class SeriesTest : public DueEventTest {
protected:
    // An id of 0 means the fixture's bill, because a default argument cannot refer to a non-static
    // member. The states are completed, so a finished occurrence is moved like any other.
    void state(const std::string& day, std::optional<EventRecurrence> recurrence = std::nullopt, std::int64_t id = 0) {
        EventState s(EventStatus::completed);
        s.recurrence = recurrence;
        store->dueEvents().writeEventState(s, {id ? id : bill, day});
    }
    // Lists the due days of one id in the map's own order. The expected lists ascend, so the tests
    // rely on the map running by due date within an id.
    std::vector<std::string> days(std::int64_t id = 0) {
        std::vector<std::string> out;
        for (const auto& [key, s] : store->dueEvents().eventStates())
            if (key.documentID == (id ? id : bill)) out.push_back(key.dueDate);
        return out;
    }
    const EventRecurrence monthly{RecurrenceRule::monthly, 1, std::nullopt};
};

// The rule holder keeps its key and only gets rescheduledTo, while the later rows change their due
// date. Moving 01-10 to 01-15 takes 02-10 to 02-15 and 04-10 to 04-15; the month without a state,
// March, does not end the walk.
TEST_F(SeriesTest, LaterStatesFollowTheMovedRuleHolder) {
    state("2025-01-10", monthly);
    state("2025-02-10");
    state("2025-04-10");
    // The last argument is the day the series falls on before the move, which need not be the
    // key's day: the second call passes 2025-01-15 although the key is still 2025-01-10.
    store->dueEvents().rescheduleSeries({bill, "2025-01-10"}, std::string("2025-01-15"), monthly, "2025-01-10");
    EXPECT_EQ(days(), (std::vector<std::string>{"2025-01-10", "2025-02-15", "2025-04-15"}));
    EXPECT_EQ(stored({bill, "2025-01-10"}).rescheduledTo, "2025-01-15");
    // Back to earlier days, moved in the order found.
    store->dueEvents().rescheduleSeries({bill, "2025-01-10"}, std::string("2025-01-05"), monthly, "2025-01-15");
    EXPECT_EQ(days(), (std::vector<std::string>{"2025-01-10", "2025-02-05", "2025-04-05"}));
}

// Three things hold a later state in place: a rule of its own, the end day of the series, and a
// target day that already has a state.
TEST_F(SeriesTest, ANewRuleTheEndDayAndTakenDaysStopMoves) {
    const EventRecurrence ending{RecurrenceRule::monthly, 1, std::string("2025-03-31")};
    state("2025-01-10", ending);
    state("2025-02-10");
    // This state starts a new series, so the move from day 10 to day 12 reaches only 02-10. The
    // state of 04-10 lies behind the new rule and also past the end day 03-31.
    state("2025-03-10", monthly);
    state("2025-04-10");
    store->dueEvents().rescheduleSeries({bill, "2025-01-10"}, std::string("2025-01-12"), ending, "2025-01-10");
    EXPECT_EQ(days(), (std::vector<std::string>{"2025-01-10", "2025-02-12", "2025-03-10", "2025-04-10"}));

    // Starts afresh for the taken day: a shift of one day would put 02-10 on 02-11, where a state
    // exists, so 02-10 stays. The state of 02-11 is itself no occurrence of the old series and
    // stays as well.
    execute("DELETE FROM event_states");
    state("2025-01-10", monthly);
    state("2025-02-10");
    state("2025-02-11");
    store->dueEvents().rescheduleSeries({bill, "2025-01-10"}, std::string("2025-01-11"), monthly, "2025-01-10");
    EXPECT_EQ(days(), (std::vector<std::string>{"2025-01-10", "2025-02-10", "2025-02-11"}));
}

// The same move works on the manual table through a negative id. Passing no new day clears
// rescheduledTo on the rule holder, but later states are not moved back: 04-20 stays and does not
// return to 04-15.
TEST_F(SeriesTest, ManualEventsAndNoNewDay) {
    state("2026-03-15", monthly, -7);
    state("2026-04-15", std::nullopt, -7);
    store->dueEvents().rescheduleSeries({-7, "2026-03-15"}, std::string("2026-03-20"), monthly, "2026-03-15");
    EXPECT_EQ(days(-7), (std::vector<std::string>{"2026-03-15", "2026-04-20"}));
    store->dueEvents().rescheduleSeries({-7, "2026-03-15"}, std::nullopt, monthly, "2026-03-15");
    EXPECT_EQ(stored({-7, "2026-03-15"}).rescheduledTo, std::nullopt);
    EXPECT_EQ(days(-7), (std::vector<std::string>{"2026-03-15", "2026-04-20"}));
}

// Checks that the rule holder's new day and the moves of the later states are one transaction.
TEST_F(SeriesTest, AFailedMoveLeavesTheWholeSeriesAsItWas) {
    state("2025-01-10", monthly);
    state("2025-02-10");
    // The trigger fires just for updates that set due_date, so it lets the rule holder's
    // rescheduledTo through and fails on the move of 02-10. Without a shared transaction the
    // holder would keep 2025-01-15 while its series stayed behind.
    execute("CREATE TRIGGER refuse_move BEFORE UPDATE OF due_date ON event_states BEGIN\n"
            "SELECT raise(ABORT, 'disk full'); END");
    EXPECT_NE(
        failureText([&] {
            store->dueEvents().rescheduleSeries({bill, "2025-01-10"}, std::string("2025-01-15"), monthly, "2025-01-10");
        }).find("disk full"),
        std::string::npos);
    EXPECT_EQ(stored({bill, "2025-01-10"}).rescheduledTo, std::nullopt);
    EXPECT_EQ(days(), (std::vector<std::string>{"2025-01-10", "2025-02-10"}));
}

TEST_F(DueEventTest, TodoRemindersGoWithTheirTodoOnly) {
    for (const char* source :
         {"reminder:calendar.todo.17", "reminder:calendar.todo.17@2026-03-01", "reminder:calendar.todo.17@",
          "reminder:calendar.todo.170", "reminder:calendar.todo.1", "reminder:calendar.todo.17A", "other"})
        store->bell().notify(BellNotification::Kind::reminder, "t", "b", std::nullopt, std::string(source));
    store->bell().notify(BellNotification::Kind::reminder, "t", "b", std::nullopt, std::nullopt);
    // The deletion runs on a connection handed in by the caller, so it can be part of a larger
    // transaction.
    store->database().withConnection([](const SQLConnection& c) { DueEventStore::deleteTodoReminders(17, c); });
    EXPECT_EQ(value("SELECT count(*) FROM notifications"), 5);
    EXPECT_EQ(value("SELECT count(*) FROM notifications WHERE source LIKE 'reminder:calendar.todo.17@%'"), 0);
    store->database().withConnection([](const SQLConnection& c) { DueEventStore::deleteTodoReminders(99, c); });
    EXPECT_EQ(value("SELECT count(*) FROM notifications"), 5);
}

} // namespace
} // namespace qor::test
