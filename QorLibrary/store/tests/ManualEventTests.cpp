/*
 * Covers events entered by hand and the states kept for them by event id and due date. The tests
 * add, update and delete through the event store but plant and read the states with raw SQL, so
 * they see what the store does to those rows behind its own interface. The rules at stake are that
 * a state follows its event to a new date, goes when the event goes, and is left alone when an
 * update fails.
 */
#include "testing/DocumentStoreTestSupport.h"
#include "store/records/ManualEventStore.h"

namespace qor::test {
namespace {

class ManualEventTest : public DocumentStoreTest {
protected:
    // Writes a snoozed state directly, keyed by event and day; without a reschedule date the
    // column is NULL.
    void state(std::int64_t event, const std::string& day, const std::optional<std::string>& rescheduled) {
        execute("INSERT INTO manual_event_states (event_id, due_date, status, rescheduled_to, updated_at)\n"
                "VALUES (?1, ?2, 'snoozed', ?3, 0)",
                {event, day, SQLValue(rescheduled)});
    }
};

TEST_F(ManualEventTest, IdsOfRemovedEventsAreNotReused) {
    // The leading 0 only fills the id field: the store assigns the id and returns it.
    const auto first =
        store->manualEvents().addManualEvent({0, "Water bill", "2025-05-01", 4250, "Stadtwerke — Zähler 7"});
    const auto second = store->manualEvents().addManualEvent({0, "Car tax", "2025-06-01", std::nullopt, ""});
    // The event deleted is the one with the highest id. SQLite hands that id out again unless the
    // table forbids it, and leftovers of the old event could then attach to the new one.
    store->manualEvents().deleteManualEvent(second);
    const auto third = store->manualEvents().addManualEvent({0, "Insurance", "2025-07-01", 0, ""});
    EXPECT_GT(third, second);
    const auto events = store->manualEvents().manualEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (ManualEvent{first, "Water bill", "2025-05-01", 4250, "Stadtwerke — Zähler 7"}));
    // An amount of 0 differs from no amount. The one event without an amount has been deleted, so
    // a NULL in the column could only be the zero stored wrongly.
    EXPECT_EQ(events[1].cents, 0);
    // The key is the negated id.
    EXPECT_EQ(events[0].eventKeyID(), -first);
    EXPECT_EQ(value("SELECT count(*) FROM manual_events WHERE cents IS NULL"), 0);
}

TEST_F(ManualEventTest, MovingAnEventTakesItsStateAndDropsTheReschedule) {
    const auto id = store->manualEvents().addManualEvent({0, "Rent", "2025-05-01", 90000, ""});
    state(id, "2025-05-01", "2025-05-10");
    ManualEvent event = store->manualEvents().manualEvents()[0];
    event.title = "Rent — May";
    // Only the title differs, so the state keeps both its day and its reschedule.
    store->manualEvents().updateManualEvent(event);
    EXPECT_EQ(rows("SELECT due_date, rescheduled_to FROM manual_event_states"),
              (SQLRows{{"2025-05-01", "2025-05-10"}}));

    event.dueDate = "2025-05-10";
    // The event moves to the very day it was put off to. Its state takes the new due date, stays
    // snoozed and loses the reschedule date.
    store->manualEvents().updateManualEvent(event);
    EXPECT_EQ(rows("SELECT due_date, status, rescheduled_to FROM manual_event_states"),
              (SQLRows{{"2025-05-10", "snoozed", SQLValue()}}));
    EXPECT_EQ(store->manualEvents().manualEvents()[0], event);

    store->manualEvents().updateManualEvent(
        {999, "Gone", "2025-01-01", std::nullopt, ""}); // no such event: nothing happens
    store->manualEvents().deleteManualEvent(id);
    EXPECT_EQ(value("SELECT count(*) FROM manual_event_states"), 0);
}

TEST_F(ManualEventTest, AFailedMoveLeavesEventAndStatesAsTheyWere) {
    const auto id = store->manualEvents().addManualEvent({0, "Rent", "2025-05-01", std::nullopt, ""});
    state(id, "2025-05-01", "2025-05-10");
    // The trigger aborts the update of the event row. The state must then still carry the old day
    // and its reschedule, so both changes have to succeed or fail together.
    execute("CREATE TRIGGER refuse BEFORE UPDATE OF title ON manual_events BEGIN SELECT RAISE(ABORT, 'no'); END");
    // An empty text would mean that nothing failed, so this makes sure the trigger did fire before
    // the tables are compared.
    EXPECT_NE(failureText([&] {
                  store->manualEvents().updateManualEvent({id, "New", "2025-06-01", std::nullopt, ""});
              }),
              "");
    EXPECT_EQ(rows("SELECT due_date, rescheduled_to FROM manual_event_states"),
              (SQLRows{{"2025-05-01", "2025-05-10"}}));
    EXPECT_EQ(store->manualEvents().manualEvents()[0].dueDate, "2025-05-01");
}

} // namespace
} // namespace qor::test
