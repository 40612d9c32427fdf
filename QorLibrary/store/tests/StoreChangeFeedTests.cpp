/*
 * Checks that commits to the library reach subscribers as the kinds of data they changed and the
 * ids of the documents whose rows they touched. A commit adds its kinds to what the subscription
 * holds and wakes the subscriber; until the subscriber takes them, later commits add to the set
 * without another wake. Tests therefore drain the subscription after their setup, or the setup's
 * own writes would show up in the first result. The last test holds the table-to-kind mapping
 * against the real schema.
 */
#include "testing/DocumentStoreTestSupport.h"
#include "store/documents/DocumentStore.h"
#include "store/money/CategoryStore.h"
#include "store/records/ChatStore.h"
#include "store/records/WatchFolderStore.h"
#include "store/documents/DocumentEditStore.h"
#include "store/documents/DuplicateStore.h"
#include "store/documents/LibraryRowStore.h"

#include <atomic>

namespace qor::test {
namespace {

using enum StoreChange;

class StoreChangeFeedTest : public DocumentStoreTest {
protected:
    // The base has to open the store before its change feed can be subscribed to.
    void SetUp() override {
        DocumentStoreTest::SetUp();
        subscription = store->changes().subscribe([this] { ++wakes; });
    }

    // Declared before the subscription, so it is destroyed after it: the callback writes to this
    // counter for as long as it is subscribed.
    std::atomic<int> wakes = 0;
    std::unique_ptr<StoreChangeFeed::Subscription> subscription;
};

// And the full-text index's commits are counted, so that a search read before one is known to be old.
TEST_F(StoreChangeFeedTest, EachFamilysWritePublishesTheKindsItChanged) {
    const std::int64_t document = addDocument("a.pdf", {});
    subscription->take();
    struct Case {
        std::string name;
        std::function<void()> write;
        StoreChanges kinds;
        bool fullText = false;
    };
    // The cases run in order on one library, and some build on earlier ones: clearing the chunks
    // commits a full-text change because the case before it indexed them. The last case dismisses
    // nothing, so it must give neither kinds nor a wake.
    const std::vector<Case> cases{
        {"a page",
         [&] {
             store->documents().savePage(document, 0, "text", std::nullopt, std::nullopt, "vision", std::nullopt, 0,
                                         std::nullopt);
         },
         pages},
        {"the read text indexed", [&] { index(document, cardOf("letter", std::nullopt, std::nullopt, ""), "Water."); },
         pages | cards, true},
        {"the read text cleared", [&] { execute("DELETE FROM chunks WHERE document_id = ?1", {document}); }, pages,
         true},
        {"a new document with its custody event",
         [&] { store->documents().addDocument(sha256Hex("b.pdf"), "b.pdf", 10, "queued", "test", {}); },
         documents | custody},
        {"a dismissed anomaly", [&] { store->categories().setAnomalyDismissed("fee|bank|2026-03-01|500", true); },
         money},
        {"a memory", [&] { store->chats().addMemory("likes tea"); }, chats},
        {"the watched folder", [&] { store->watched().setWatchFolder("/home/anna/Scans", {1}, false); }, settings},
        {"nothing changed", [&] { store->categories().setAnomalyDismissed("never dismissed", false); }, {}},
    };
    for (const Case& c : cases) {
        wakes = 0;
        // The counter keeps running across cases, so the difference is what counts.
        const std::uint64_t fullText = store->rows().fullTextCommits();
        c.write();
        // Taking does two jobs: it yields the kinds of this case and lets the next commit wake
        // again. Without it, the wake count of the following case would be 0.
        EXPECT_EQ(subscription->take().bits(), c.kinds.bits()) << c.name;
        EXPECT_EQ(wakes, c.kinds.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(store->rows().fullTextCommits() - fullText, c.fullText ? 1u : 0u) << c.name;
    }
}

TEST_F(StoreChangeFeedTest, AFailedWritePublishesNothing) {
    // The trigger aborts the insert of one file, so the failure comes from the database in the
    // middle of the write. The file that was acceptable must not be announced either, since its
    // row is rolled back with the rest.
    execute("CREATE TRIGGER refuse BEFORE INSERT ON watch_seen WHEN new.path = 'bad.pdf' BEGIN\n"
            "SELECT RAISE(ABORT, 'disk full'); END");
    subscription->take();
    wakes = 0;
    EXPECT_NE(failureText([&] { store->watched().markSeen({{"/a/ok.pdf", 1}, {"/a/bad.pdf", 2}}); }), "");
    EXPECT_TRUE(subscription->take().empty());
    EXPECT_EQ(wakes, 0);
}

// A subscriber that has not taken its kinds yet is not woken again: a burst reaches it as one set.
TEST_F(StoreChangeFeedTest, ABurstOfCommitsWakesOnceWithEveryKind) {
    wakes = 0;
    for (int i = 0; i < 5; ++i) store->chats().addMemory("memory " + std::to_string(i));
    store->categories().setAnomalyDismissed("fee", true);
    EXPECT_EQ(wakes, 1);
    // The five memories and the anomaly arrive as one union, and taking it leaves nothing behind.
    EXPECT_EQ(subscription->take(), chats | money);
    EXPECT_TRUE(subscription->take().empty());

    store->chats().addMemory("one more");
    EXPECT_EQ(wakes, 2);
    // The second subscriber joins before the first leaves, and starts empty: it sees the one
    // memory written afterwards, not the earlier ones. The count of the first stays at 2 once its
    // subscription is destroyed.
    int laterWakes = 0;
    auto later = store->changes().subscribe([&] { ++laterWakes; });
    subscription.reset();
    store->chats().addMemory("after the first left");
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(laterWakes, 1);
    EXPECT_EQ(later->take(), StoreChanges(chats));
}

// The rows a list shows come by the documents' ids: the document's own row and its card, also when
// a delete takes the card with it; a burst brings every id; a write that names no document's row
// (a mail origin is keyed by the file) says all of them.
TEST_F(StoreChangeFeedTest, ACommitNamesTheDocumentsWhoseRowsItChanged) {
    const std::int64_t first = addDocument("a.pdf", {"page one"});
    const std::int64_t second = addDocument("b.pdf", {"page one"});
    // Taking overwrites this set and doesn't add to it: the page case expects no ids right after a
    // case that named the first document.
    ChangedDocuments taken;
    subscription->take(taken);
    const auto named = [](std::set<std::int64_t> ids) {
        ChangedDocuments documents;
        documents.ids = std::move(ids);
        return documents;
    };
    struct Case {
        std::string name;
        std::function<void()> write;
        ChangedDocuments documents;
    };
    // The delete has to follow the cases that still use the first document. It names one id
    // although two rows go, the document's and its card's, as both stand for the same document.
    const std::vector<Case> cases{
        {"a read document with its card", [&] { index(first, cardOf("receipt", 1250)); }, named({first})},
        {"a page alone", [&] { execute("UPDATE pages SET text = 'again' WHERE document_id = ?1", {first}); }, {}},
        {"a burst of two documents",
         [&] {
             store->edits().readAgain(first);
             store->edits().readAgain(second);
         },
         named({first, second})},
        {"a delete that takes the card", [&] { store->duplicates().deleteDocument(first); }, named({first})},
        {"a mail origin",
         [&] { execute("INSERT INTO mail_origins (sha256, message_id, attachment) VALUES ('f00d', '<m@x>', '')"); },
         ChangedDocuments::every()},
    };
    for (const Case& c : cases) {
        c.write();
        subscription->take(taken);
        EXPECT_EQ(taken.ids, c.documents.ids) << c.name;
        EXPECT_EQ(taken.all, c.documents.all) << c.name;
    }
}

// A table without a kind would change the library without telling any page.
TEST_F(StoreChangeFeedTest, EveryTableOfTheLibraryHasAKind) {
    // SQLite's own tables are left out, as no store writes to them directly. A newly added table
    // fails here by name until it is mapped to a kind.
    for (const SQLRow& row : rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
        const std::string table = *row[0].textValue();
        EXPECT_FALSE(storeChangesOf(table).empty()) << table;
    }
    EXPECT_TRUE(storeChangesOf("sqlite_sequence").empty());
}

} // namespace
} // namespace qor::test
