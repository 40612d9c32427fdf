/*
 * Runs the bell's notification store against a real library database and reads the outcome back
 * both through the store and by plain SQL. A post may carry a source key, and that key decides
 * whether a row is added, which rows get marked read and which row a rename moves. Posting also
 * prunes old rows, so the tests that need a certain age or read state write rows or times by SQL.
 * The last tests reopen, delete from and close the library to see what the notifications do then.
 */
#include "testing/DocumentStoreTestSupport.h"
#include "base/StoreTime.h"
#include "store/records/NotificationStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/DuplicateStore.h"

namespace qor::test {
namespace {

using Kind = BellNotification::Kind;

class BellTest : public DocumentStoreTest {
protected:
    // Returns what notify returns: true when a row was added, false when the source key was
    // already there. Without a source there is no key to clash with.
    bool post(const std::optional<std::string>& source, Kind kind = Kind::reminder) {
        return store->bell().notify(kind, "Reminder: Rent", "due", std::nullopt, source);
    }
    std::vector<std::string> unreadSources() {
        std::vector<std::string> list;
        for (const SQLRow& row : rows("SELECT source FROM notifications WHERE read_at IS NULL ORDER BY source"))
            list.push_back(row[0].textValue().value_or("-"));
        return list;
    }
};

TEST_F(BellTest, OneRowPerSourceKeyAndEveryPostWithoutOne) {
    EXPECT_TRUE(post("custody:gap"));
    store->bell().markNotificationsRead(std::nullopt);
    // Taken after the marking, so the comparison below shows that a refused post changes no
    // column, read_at included.
    const SQLRows before = rows("SELECT * FROM notifications");
    EXPECT_FALSE(post("custody:gap")); // even a read row keeps its key
    EXPECT_EQ(rows("SELECT * FROM notifications"), before);
    EXPECT_TRUE(post(std::nullopt, Kind::importFinished));
    EXPECT_TRUE(post(std::nullopt, Kind::importFinished));
    EXPECT_EQ(value("SELECT count(*) FROM notifications"), 3);
    EXPECT_EQ(value("SELECT count(*) FROM notifications WHERE kind = 'import_finished'"), 2);
}

TEST_F(BellTest, PruningKeepsTheNewestTwoHundredAndEveryUnreadOne) {
    // Row i is created i seconds after this moment, so a higher number is newer and old:249 is the
    // newest of the 250.
    const double old = secondsSince1970() - 31 * 86400.0;
    store->database().transaction([&](const SQLConnection& c) {
        for (int i = 0; i < 250; ++i)
            c.execute("INSERT INTO notifications (kind, title, body, source, created_at, read_at)\n"
                      "VALUES ('mail', 't', '', ?1, ?2, ?2)",
                      {"old:" + std::to_string(i), old + i});
        // Older than the read rows by a year, so only being unread can save it from pruning.
        c.execute("INSERT INTO notifications (kind, title, body, created_at) VALUES ('reminder', 'u', '', ?1)",
                  {old - 365 * 86400.0});
    });
    EXPECT_TRUE(post("new"));
    // 252 rows: the new one and the 199 newest old ones stay, the unread one too; 51 read ones go.
    EXPECT_EQ(value("SELECT count(*) FROM notifications"), 201);
    // The 200 kept are the new row and old:249 down to old:51, which is 199 rows. old:50 is the
    // first one past the limit.
    EXPECT_EQ(value("SELECT count(*) FROM notifications WHERE source = 'old:50'"), 0);
    EXPECT_EQ(value("SELECT count(*) FROM notifications WHERE source = 'old:51'"), 1);
    EXPECT_EQ(value("SELECT count(*) FROM notifications WHERE read_at IS NULL AND title = 'u'"), 1);
    EXPECT_FALSE(post("new")); // pruning runs on a post that adds nothing, and finds nothing more
    EXPECT_EQ(value("SELECT count(*) FROM notifications"), 201);
}

TEST_F(BellTest, MarkingByKeyTakesTheKeyAndItsDaysButNoLongerKey) {
    for (const char* source :
         {"reminder:calendar.todo.4", "reminder:calendar.todo.4@2025-05-01", "reminder:calendar.todo.41",
          "reminder:calendar.todo.41@2025-05-01", "reminder:calendar.todo.4A", "reminder:calendar.todo.5@2025-05-01"})
        ASSERT_TRUE(post(source));
    // A read time that the marking below would not write, so line by line it shows whether an
    // already read row is touched again.
    execute("UPDATE notifications SET read_at = 7 WHERE source = 'reminder:calendar.todo.4'");
    store->bell().markNotificationsRead(
        std::vector<std::string>{"reminder:calendar.todo.4", "reminder:calendar.todo.5"});
    EXPECT_EQ(unreadSources(),
              (std::vector<std::string>{"reminder:calendar.todo.41", "reminder:calendar.todo.41@2025-05-01",
                                        "reminder:calendar.todo.4A"}));
    EXPECT_EQ(rows("SELECT read_at FROM notifications WHERE source = 'reminder:calendar.todo.4'")[0][0], SQLValue(7.0));
    // An empty list marks nothing, unlike std::nullopt, which sets no limit by key.
    store->bell().markNotificationsRead(std::vector<std::string>{});
    EXPECT_EQ(unreadSources().size(), 3u);
}

TEST_F(BellTest, RenamingOntoATakenKeyLeavesBothRows) {
    ASSERT_TRUE(post("reminder:calendar.event.3.2025-05-01"));
    ASSERT_TRUE(post("reminder:calendar.event.3.2025-05-01@2025-04-30"));
    // The new key belongs to the second row, so the rename gives way without an error and the
    // first row keeps its old key. The next rename relies on that.
    store->bell().renameNotificationSource("reminder:calendar.event.3.2025-05-01",
                                           "reminder:calendar.event.3.2025-05-01@2025-04-30");
    EXPECT_EQ(value("SELECT count(*) FROM notifications"), 2);
    store->bell().renameNotificationSource("reminder:calendar.event.3.2025-05-01",
                                           "reminder:calendar.event.3.2025-05-01@2025-05-01");
    EXPECT_EQ(value("SELECT count(*) FROM notifications WHERE source = ?1",
                    {"reminder:calendar.event.3.2025-05-01@2025-05-01"}),
              1);
}

TEST_F(BellTest, TheLimitCountsRowsOfUnknownKindsAndTiesGoToTheHigherID) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(post("k" + std::to_string(i), Kind::mail));
    // Equal times leave only the id to order the three rows.
    execute("UPDATE notifications SET created_at = 50");
    execute(
        "INSERT INTO notifications (kind, title, body, created_at) VALUES ('importFailed', 'old spelling', '', 60)");
    // The three newest rows are the unknown kind at 60, then k2 and k1 at 50. The unknown one is
    // dropped after the limit was applied, so two come back and k0 does not move up.
    const auto listed = store->bell().notifications(3);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].source, "k2");
    EXPECT_EQ(listed[1].source, "k1");
}

TEST_F(BellTest, AnOlderLibraryListsTheKindsItStoredInCamelCase) {
    execute(
        "INSERT INTO notifications (kind, title, body, created_at) VALUES "
        "('importFailed', 'Couldn''t read Überweisung.pdf', '', 10), ('importFinished', 'Import finished', '', 20)");
    // Without the index and with the lower user_version the database looks like an older one, so
    // opening it again has to convert the kinds and build the index.
    execute("DROP INDEX notifications_newest");
    execute("PRAGMA user_version = 59");
    // Has to come before openStore: the assignment would let go of the old store only after the
    // new one had opened the same library.
    store.reset();
    store = openStore({}, std::nullopt, documentStoreHooks());
    const auto listed = store->bell().notifications(50);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].kind, Kind::importFinished);
    EXPECT_EQ(listed[1].kind, Kind::importFailed);
    EXPECT_EQ(listed[1].title, "Couldn't read Überweisung.pdf");
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name = 'notifications_newest'"), 1);
}

TEST_F(BellTest, DeletingADocumentKeepsItsNotifications) {
    const auto id = addDocument("Scan.pdf");
    ASSERT_TRUE(store->bell().notify(Kind::importFailed, "Couldn't read Scan.pdf", "", id, "import-failed:1:3"));
    store->duplicates().deleteDocument(id);
    const auto listed = store->bell().notifications(50);
    ASSERT_EQ(listed.size(), 1u);
    // The row outlives the document and just loses its reference to it.
    EXPECT_EQ(listed[0].documentID, std::nullopt);
    EXPECT_EQ(text("SELECT kind FROM notifications"), "import_failed");
}

TEST_F(BellTest, EveryOperationRefusesAClosedLibrary) {
    store->close();
    // Each operation has to throw by itself; failureText turns the exception into its message.
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { post("x"); }, [&] { store->bell().markNotificationsRead(std::vector<std::string>{"x"}); },
             [&] { store->bell().renameNotificationSource("x", "y"); }})
        EXPECT_EQ(failureText(operation), "The library is locked.");
}

} // namespace
} // namespace qor::test
