// The home data over a real library with a fixed clock: which events and todos it keeps and in
// what order, the counts of the attention rows, and a load that fails on its last read.

#include "home/AuditHomeData.h"

#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>
#include <store/money/DueEventStore.h>
#include <store/records/ManualEventStore.h>
#include <store/records/TodoStore.h>
#include <testing/DocumentStoreTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

// Tuesday 10 March 2026, noon in Berlin.
const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0));

// The ISO day a number of days from the fixed one: day(-1) is "2026-03-09" and day(14) is
// "2026-03-24".
std::string day(int offset) { return noon.date().addDays(offset).toString(Qt::ISODate).toStdString(); }

CalendarClock::time_point at(const QDateTime& time) {
    return CalendarClock::time_point(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

class AuditHomeDataTest : public DocumentStoreTest {
protected:
    void SetUp() override {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        app();
        HomeCurrency::setCachedCode("EUR");
        DocumentStoreTest::SetUp();
    }
    void TearDown() override {
        // The cached code is static state that outlives the fixture, so it is cleared to keep it
        // from reaching the next test.
        HomeCurrency::setCachedCode(std::nullopt);
        DocumentStoreTest::TearDown();
    }
    // Stores an event due offset days from the fixed day. A state is filed under the negated id
    // together with the due day, so id 7 due tomorrow has the key {-7, "2026-03-11"}; with another
    // key the load would not match the state to this event. The id returned is the positive one.
    std::int64_t manual(const std::string& title, int offset, std::optional<EventState> state = std::nullopt) {
        ManualEvent event;
        event.title = title;
        event.dueDate = day(offset);
        const std::int64_t id = store->manualEvents().addManualEvent(event);
        if (state) store->dueEvents().writeEventState(*state, EventKey{-id, event.dueDate});
        return id;
    }
    AuditHomeData load() { return AuditHomeData::load(*store, at(noon)); }
    static std::vector<std::string> titles(const std::vector<CalendarEvent>& events) {
        std::vector<std::string> out;
        for (const CalendarEvent& e : events) out.push_back(e.title);
        return out;
    }
};

EventState snoozed(const std::string& until) {
    EventState state;
    state.snoozedUntil = until;
    return state;
}

TEST_F(AuditHomeDataTest, EventsKeptUpcomingAndOverdue) {
    manual("Rent", 0);
    // Day 14 is the last one inside the upcoming window and day 15 the first outside it, so these
    // two events pin the boundary.
    manual("Gym", 14);
    manual("Too far", 15);
    manual("Missed", -1);
    manual("Snoozed to tomorrow", -3, snoozed(day(1)));
    manual("Snoozed to today", -2, snoozed(day(0)));
    // This and the next event fall on 12 and 13 March, inside the current week, so they would
    // raise the week's count above 1 if closed events were kept.
    manual("Completed", 2, EventState(EventStatus::completed));
    manual("Dismissed", 3, EventState(EventStatus::dismissed));
    DocumentCard policy = cardOf("insurance", std::nullopt, day(-60), "Allianz Versicherung");
    // Lapses on the day "Missed" was due, so only its being an expiry keeps it out of the overdue
    // count.
    policy.expiresAt = CardDay::fromText(day(-1));
    addSaved("Police Hausrat.pdf", policy);

    const AuditHomeData data = load();
    // Checked title by title, because the loaded list also holds events outside the window, "Too
    // far" among them.
    const std::vector<std::string> kept = titles(data.events);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "Snoozed to tomorrow"), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "Snoozed to today"), 1);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "Completed"), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "Dismissed"), 0);
    EXPECT_EQ(titles(data.upcoming(noon)), (std::vector<std::string>{"Rent", "Gym"}));
    // The missed event and the one snoozed to today are overdue; the lapsed policy is an expiry.
    EXPECT_TRUE(std::any_of(data.events.begin(), data.events.end(), [](const CalendarEvent& e) { return e.expiry; }));
    EXPECT_EQ(data.overdueEvents(noon), 2);
    // Rent today; the week ends on Saturday the 14th.
    EXPECT_EQ(data.dueThisWeek(noon), 1);
    // Two weeks on, the same record counts against the later day.
    const QDateTime later = noon.addDays(15);
    // On 25 March "Too far" is due that day and "Gym" is a day past. The same record answers for
    // both dates, so the load must keep events beyond the first fortnight.
    EXPECT_EQ(titles(data.upcoming(later)), std::vector<std::string>{"Too far"});
}

TEST_F(AuditHomeDataTest, SevenEventsInTheFortnightGiveTheFirstFiveInCalendarOrder) {
    // Added latest first, so insertion order would give 7 to 3. Getting 1 to 5 shows both the
    // sorting by day and the limit of five.
    for (int i = 7; i >= 1; --i) manual("Event " + std::to_string(i), i);
    EXPECT_EQ(titles(load().upcoming(noon)),
              (std::vector<std::string>{"Event 1", "Event 2", "Event 3", "Event 4", "Event 5"}));
}

TEST_F(AuditHomeDataTest, TodosOverdueFirstThenPriorityThenDueDay) {
    store->todos().addTodo("Steuer p1 tomorrow", std::nullopt, Todo::Priority::p1, day(1), "");
    store->todos().addTodo("Zahnarzt p4 yesterday", std::nullopt, Todo::Priority::p4, day(-1), "");
    store->todos().addTodo("p2 undated", std::nullopt, Todo::Priority::p2, std::nullopt, "");
    store->todos().addTodo("p2 dated", std::nullopt, Todo::Priority::p2, day(9), "");
    store->todos().addTodo("p3 unreadable", std::nullopt, Todo::Priority::p3, std::string("soon"), "");
    store->todos().addTodo("p4 later", std::nullopt, Todo::Priority::p4, day(20), "");
    const std::int64_t done = store->todos().addTodo("done and overdue", std::nullopt, Todo::Priority::p1, day(-5), "");
    for (Todo todo : store->todos().todos())
        if (todo.id == done) {
            todo.completedAt = 1.0;
            store->todos().updateTodo(todo);
        }

    const AuditHomeData data = load();
    EXPECT_EQ(data.todos.size(), 6u);
    std::vector<std::string> order;
    for (const Todo& todo : data.nextTodos(noon)) order.push_back(todo.title);
    // The overdue p4 comes before the p1 due tomorrow, and a dated p2 before an undated one. "p4
    // later" is the sixth and falls to the limit of five.
    EXPECT_EQ(order, (std::vector<std::string>{"Zahnarzt p4 yesterday", "Steuer p1 tomorrow", "p2 dated", "p2 undated",
                                               "p3 unreadable"}));
    EXPECT_EQ(data.overdueTodos(noon), 1);
    EXPECT_EQ(data.overdueTodos(noon.addDays(2)), 2);
}

TEST_F(AuditHomeDataTest, DocumentCountsAndRecentOrder) {
    // The only saved document without a date, which makes the missing count 1; further down it
    // also becomes the one duplicate.
    const std::int64_t undated = addSaved("Kassenbon ohne Datum.pdf", cardOf("receipt", 1299));
    const std::int64_t first =
        addSaved("Stromrechnung Jänner.pdf", cardOf("utility_bill", 8450, day(-40), "Wien Energie"));
    const std::int64_t second =
        addSaved("Mietvertrag.pdf", cardOf("contract", std::nullopt, day(-300), "Hausverwaltung"));
    for (int i = 0; i < 4; ++i) addSaved("Beleg " + std::to_string(i) + ".pdf", cardOf("receipt", 100 + i, day(-i)));
    // Never saved, so it must stay out of the recent rows.
    const std::int64_t queued = addDocument("Warteschlange.pdf");
    // Both get the same time, so their order rests on the tie-break alone: the higher id comes
    // first. The other saved documents get an older time and fill the remaining places.
    execute("UPDATE documents SET updated_at = 5000 WHERE id IN (?1, ?2)", {first, second});
    execute("UPDATE documents SET updated_at = 100 WHERE status = 'saved' AND id NOT IN (?1, ?2)", {first, second});
    execute("UPDATE documents SET duplicate_of = ?1 WHERE id = ?2", {first, undated});

    const AuditHomeData data = load();
    EXPECT_EQ(data.missingDates(), 1);
    EXPECT_EQ(data.duplicates(), 1);
    const std::vector<LibraryRow> recent = data.recent();
    // Seven documents are saved, so five rows show the limit.
    ASSERT_EQ(recent.size(), 5u);
    EXPECT_EQ(recent[0].id, std::max(first, second));
    EXPECT_EQ(recent[1].id, std::min(first, second));
    for (const LibraryRow& row : recent) EXPECT_NE(row.id, queued);
}

TEST_F(AuditHomeDataTest, BooksCountsAndDismissals) {
    DocumentCard statement = cardOf("card_statement", 4500, day(-5), "Erste Bank");
    // The two lines add up to the statement's 4500, and both start out unreviewed, hence the 2
    // below. The fee is the one dismissed later.
    statement.transactions = {line("Kontoführung", 450, K::fee, day(-6)),
                              line("Billa Filiale", 4050, K::purchase, day(-7))};
    addSaved("Kontoauszug März.pdf", statement);

    const AuditHomeData before = load();
    EXPECT_EQ(before.toReview, 2);
    // Only a lower bound, since the test needs at least one anomaly to dismiss and compares the
    // later count with this one.
    ASSERT_GE(before.anomalies, 1);
    // Dismissing the fee's key removes it from the count.
    const std::int64_t counted = before.anomalies;
    // The key joins kind, lower-case name, day and amount. Both signs of the amount are dismissed,
    // so the test does not depend on which one the key carries; the count still drops by just one.
    for (const std::string& key :
         {std::string("fee|kontoführung|") + day(-6) + "|450", std::string("fee|kontoführung|") + day(-6) + "|-450"})
        store->categories().setAnomalyDismissed(key, true);
    // Loaded anew, because the earlier record keeps the count it was loaded with.
    EXPECT_EQ(load().anomalies, counted - 1);
}

TEST_F(AuditHomeDataTest, AFailingTodoReadFailsTheWholeLoad) {
    manual("Rent", 0);
    execute("DROP TABLE todos");
    EXPECT_ANY_THROW(load());
}

} // namespace
} // namespace qor::test
