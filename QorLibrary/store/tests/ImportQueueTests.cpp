/*
 * Follows documents through the import queue: added, claimed for reading, stored page by page, and
 * then finished, released or failed. The document store does most of this, while the page store,
 * the bell and the custody log are checked where reading touches them. Tests put documents into
 * rare states with direct SQL and reopen the store to imitate an app that ended while reading. The
 * last two tests use threads to check what calls meet when the store closes under them.
 */
#include "testing/StorageTestSupport.h"

#include "base/AppVersion.h"
#include "store/records/NotificationStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/PageStore.h"

#include <services/MessageCoding.h>

#include <condition_variable>
#include <latch>
#include <thread>

namespace qor::test {
namespace {

// Each test starts with an open store on a fresh folder. Tests that need a manifest, hooks or a
// restart replace the store with another one.
class ImportQueueTest : public LibraryFolder {
protected:
    void SetUp() override {
        LibraryFolder::SetUp();
        // Collects each custody head the store reports, so that a test can count them.
        store = openStore([this](const CustodyHead& head) { heads.push_back(head); });
    }

    // The hash is made from the name and the id is looked up by name, so each document in a test
    // needs a name of its own.
    std::int64_t add(const std::string& name, const std::string& status = "queued") {
        EXPECT_TRUE(store->documents().addDocument(sha256Hex(name), name, 10, status, "test", {}));
        return scalar(store->database(), "SELECT id FROM documents WHERE name = ?1", {name});
    }
    // Writes past the store's own methods, to reach states that would take many steps or a crash
    // to produce.
    void set(const std::string& sql, const std::vector<SQLValue>& arguments = {}) {
        store->database().withConnection([&](const SQLConnection& c) { c.execute(sql, arguments); });
    }
    std::int64_t value(const std::string& sql, const std::vector<SQLValue>& arguments = {}) {
        return scalar(store->database(), sql, arguments);
    }

    std::unique_ptr<ImportStore> store;
    std::vector<CustodyHead> heads;
};

// Documents tried less often go first, and the id settles ties. A has one attempt behind it, so B
// and C are claimed before it although A is the oldest.
TEST_F(ImportQueueTest, ClaimsFewestAttemptsThenSmallestID) {
    EXPECT_EQ(store->documents().claimNext(), std::nullopt);
    const auto a = add("A"), b = add("B"), c = add("C");
    set("UPDATE documents SET attempts = 1 WHERE id = ?1", {a});
    const auto first = store->documents().claimNext();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, b);
    // Claiming counts as an attempt, and the returned document already carries the raised count.
    EXPECT_EQ(first->attempts, 1);
    EXPECT_EQ(first->sha256, sha256Hex("B"));
    EXPECT_EQ(store->documents().claimNext()->id, c);
    EXPECT_EQ(store->documents().claimNext()->id, a);
    // All three are now being read, so nothing is left to claim.
    EXPECT_EQ(store->documents().claimNext(), std::nullopt);
}

// A document marked as having been read when the app went down waits for the others and is then
// read with nothing beside it, so that another crash can be pinned on it.
TEST_F(ImportQueueTest, ACrashSuspectIsReadAlone) {
    // The suspect has the smaller id and equal attempts, so the mark is the one thing that puts it
    // behind.
    const auto suspect = add("S"), other = add("O");
    set("UPDATE documents SET error = ?1 WHERE id = ?2", {crashMarkText, suspect});
    const auto reading = store->documents().claimNext();
    EXPECT_EQ(reading->id, other);
    EXPECT_EQ(store->documents().claimNext(), std::nullopt); // a document is reading; the suspect waits
    // Released first and then set to saved, so that it neither counts as reading nor comes up in
    // the queue again.
    store->documents().release(other);
    set("UPDATE documents SET status = 'saved' WHERE id = ?1", {other});
    const auto third = add("T");
    EXPECT_EQ(store->documents().claimNext()->id, third);
    store->documents().release(third);
    set("UPDATE documents SET attempts = 5 WHERE id = ?1", {third});
    EXPECT_EQ(store->documents().claimNext()->id, third); // non-suspects first, whatever their attempts
    store->documents().release(third);
    set("UPDATE documents SET status = 'saved' WHERE id = ?1", {third});
    EXPECT_EQ(store->documents().claimNext()->id, suspect);
    add("U");
    EXPECT_EQ(store->documents().claimNext(), std::nullopt); // nothing else while the suspect reads
    // Claiming the suspect leaves its mark in place.
    EXPECT_EQ(value("SELECT count(*) FROM documents WHERE error = ?1", {crashMarkText}), 1);
}

// A failure puts the document back in the queue until the third attempt, which marks it failed and
// posts one notification.
TEST_F(ImportQueueTest, TheThirdFailureGivesUpAndRingsTheBellOnce) {
    const auto id = add("Scan.pdf");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_EQ(store->documents().claimNext()->attempts, attempt);
        store->documents().recordFailure(id, "Page 2 of 5: unreadable", false);
        EXPECT_EQ(value("SELECT count(*) FROM notifications"), attempt == 3 ? 1 : 0);
    }
    EXPECT_EQ(store->documents().documentIDs(ImportStatus::failed), (std::vector<std::int64_t>{id}));
    const SQLRows bell = store->database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT kind, title, body, document_id, source FROM notifications");
    });
    // The notification has a general text and not the reader's page message. Its source key holds
    // the id and the attempt count, here 3, which is what the repeated failure below runs into.
    EXPECT_EQ(bell[0], (SQLRow{"import_failed", "Couldn't read Scan.pdf",
                               "Couldn't finish reading it. Choose Read Again to try again.", id,
                               "import-failed:" + std::to_string(id) + ":3"}));
    store->documents().recordFailure(id, "again", false); // same source key: not posted twice
    EXPECT_EQ(value("SELECT count(*) FROM notifications"), 1);

    const auto other = add("Other.pdf");
    store->documents().claimNext();
    // With true as the last argument the first failure is already final.
    store->documents().recordFailure(other, "bad", true);
    EXPECT_EQ(value("SELECT status = 'failed' FROM documents WHERE id = ?1", {other}), 1);
}

// Release takes back the attempt that the claim added. On a document still in the queue it must do
// nothing, or the count would drop below zero.
TEST_F(ImportQueueTest, ReleaseReturnsTheAttemptOnlyWhileReading) {
    const auto id = add("A");
    store->documents().release(id);
    EXPECT_EQ(value("SELECT attempts FROM documents WHERE id = ?1", {id}), 0);
    store->documents().claimNext();
    store->documents().release(id);
    EXPECT_EQ(value("SELECT attempts FROM documents WHERE id = ?1", {id}), 0);
    EXPECT_EQ(store->documents().counts().queued, 1);
}

// Runs two documents through the whole path under a model manifest, then sends both back to be
// read again.
TEST_F(ImportQueueTest, FinishingNeedsEveryPageAndRecordsSourcesAndModels) {
    // The manifest is given when the store is opened, so the fixture's store is replaced by one
    // that has it.
    store = openStore([this](const CustodyHead& head) { heads.push_back(head); },
                      ModelManifest{{{"reader", "tiny/model"}}, "m1"});
    const auto id = add("Doc"), second = add("Doc2");
    store->documents().setPageCount(3, id);
    store->documents().savePage(id, 1, "one", std::nullopt, std::nullopt, "vision", std::nullopt, 0.5, std::nullopt);
    store->documents().savePage(id, 2, "two", std::nullopt, "[]", "text-layer",
                                PageClasses{{"is_document", {{"yes", 0.9}}}}, 0.5, "cut off");
    // Two of the three announced pages are stored, so finishing is refused.
    EXPECT_EQ(failureText([&] { store->documents().finishDocument(id); }), "not every page was stored");
    store->documents().savePage(id, 3, "three", std::nullopt, std::nullopt, "text-layer", std::nullopt, 0.5,
                                std::nullopt);
    // Saving a page number again replaces the page. The text below is the later one, and the page
    // counts once in the custody record.
    store->documents().savePage(id, 3, "three again", std::nullopt, std::nullopt, "text-layer", std::nullopt, 0.5,
                                std::nullopt);
    EXPECT_EQ(store->documents().pageTexts(id), (std::vector<std::string>{"one", "two", "three again"}));
    EXPECT_EQ(store->documents().storedPageNumbers(id), (std::set<std::int64_t>{1, 2, 3}));
    const auto headsBefore = heads.size();
    store->documents().finishDocument(id);
    // Finishing a document reports one new head.
    EXPECT_EQ(heads.size(), headsBefore + 1);
    store->documents().setPageCount(1, second);
    store->documents().savePage(second, 1, "x", std::nullopt, std::nullopt, "vision", std::nullopt, 0, std::nullopt);
    store->documents().finishDocument(second);

    const SQLRows events = store->database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT type, payload FROM custody_events WHERE type IN ('models', 'document_saved') "
                       "ORDER BY sequence");
    });
    ASSERT_EQ(events.size(), 3u); // models only before the first save under the manifest
    EXPECT_EQ(events[0][0], SQLValue("models"));
    EXPECT_EQ(events[0][1],
              SQLValue("{\"app\":\"" + appVersion() + "\",\"manifest\":\"m1\",\"reader\":\"tiny/model\"}"));
    // Pages are counted by source: pages 2 and 3 came from the text layer and page 1 from vision.
    // The counts are written as strings and the keys stand in alphabetical order.
    EXPECT_EQ(events[1][1], SQLValue("{\"app\":\"" + appVersion() +
                                     "\",\"manifest\":\"m1\",\"pages\":\"3\",\"pages_text-layer\":\"2\","
                                     "\"pages_vision\":\"1\",\"sha256\":\"" +
                                     sha256Hex("Doc") + "\"}"));
    EXPECT_EQ(store->documents().savedDocuments().size(), 2u);
    EXPECT_EQ(store->documents().storedPages().front().elements, std::nullopt);
    EXPECT_EQ(value("SELECT classes IS NOT NULL FROM pages WHERE document_id = ?1 AND page = 2", {id}), 1);

    store->documents().saveProse("# Doc", id, 2.5);
    EXPECT_EQ(store->documents().prose(id), "# Doc");
    // Both saved documents go back, each with its own custody event, and prose made from the
    // earlier reading is dropped. A second call finds nothing more to send back.
    EXPECT_EQ(store->documents().reprocessAll(), 2);
    EXPECT_EQ(store->documents().prose(id), std::nullopt);
    EXPECT_EQ(value("SELECT count(*) FROM custody_events WHERE type = 'document_reprocessed'"), 2);
    EXPECT_EQ(store->documents().reprocessAll(), 0);
    // Zero means that the custody chain holds together after all these steps.
    EXPECT_EQ(brokenCustodySequence(store->database()), 0);
}

// Two libraries open in one process each call the hooks they were opened with, and only those.
TEST_F(ImportQueueTest, EachStoreCallsTheHooksItWasOpenedWith) {
    // Builds hooks that leave their mark in the database, so a call to the wrong library's hook
    // would show. The duplicate hook is set only on request, which also covers a store that has
    // none.
    auto hooks = [](const std::string& mark, bool flags) {
        DocumentHooks h;
        h.deriveDocumentKind = [mark](const SQLConnection& c, std::int64_t id) {
            c.execute("UPDATE documents SET kind = ?2 WHERE id = ?1", {id, mark});
        };
        if (flags)
            h.flagDuplicate = [mark](const SQLConnection&, std::int64_t id) -> std::optional<CustodyEvent> {
                return CustodyEvent{"duplicate_flagged", id, {{"by", mark}}, std::nullopt};
            };
        return h;
    };
    store = openStore({}, {}, hooks("first", true));
    std::filesystem::create_directories(folder / "other" / "Files");
    // A second library with a database and files folder of its own, open at the same time as the
    // first.
    ImportStore other(std::make_shared<LibraryDatabase>(folder / "other" / "library.db", databaseKey(3)),
                      folder / "other" / "Files", filesKey(), {}, {}, hooks("second", false));
    const PageClasses classes{{"is_document", {{"yes", 1.0}}}};
    for (ImportStore* s : {store.get(), &other}) {
        ASSERT_TRUE(s->documents().addDocument(sha256Hex("Doc"), "Doc", 10, "queued", "test", {}));
        const auto id = scalar(s->database(), "SELECT id FROM documents");
        s->documents().setPageCount(1, id);
        // The classes passed here are what sets off the kind hook.
        s->documents().savePage(id, 1, "text", std::nullopt, std::nullopt, "vision", classes, 0, std::nullopt);
        s->documents().finishDocument(id);
    }
    auto kind = [](ImportStore& s) {
        return s.database().withConnection(
            [](const SQLConnection& c) { return c.query("SELECT kind FROM documents"); });
    };
    EXPECT_EQ(kind(*store), (SQLRows{{"first"}}));
    EXPECT_EQ(kind(other), (SQLRows{{"second"}}));
    const std::string flagged = "SELECT count(*) FROM custody_events WHERE type = 'duplicate_flagged'";
    EXPECT_EQ(scalar(store->database(), flagged), 1);
    // Without a duplicate hook, finishing goes through and no such event is written.
    EXPECT_EQ(scalar(other.database(), flagged), 0);
    // A page saved without classes derives no kind.
    other.database().withConnection([](const SQLConnection& c) { c.execute("UPDATE documents SET kind = NULL"); });
    // The kind was just set to NULL, so a call of the hook would show as "second".
    other.documents().savePage(scalar(other.database(), "SELECT id FROM documents"), 1, "again", std::nullopt,
                               std::nullopt, "vision", std::nullopt, 0, std::nullopt);
    EXPECT_EQ(kind(other), (SQLRows{{SQLValue()}}));
}

// The list is ordered by creation time and not by id, and a notification of an unknown kind still
// counts as unread although it isn't shown.
TEST_F(ImportQueueTest, NotificationsReadNewestFirstAndMarkRead) {
    const auto doc = add("Scan.pdf");
    ASSERT_TRUE(
        store->bell().notify(BellNotification::Kind::reminder, "Électricité due", "", std::nullopt, "reminder:a"));
    ASSERT_TRUE(
        store->bell().notify(BellNotification::Kind::importFailed, "Couldn't read Scan.pdf", "unreadable", doc, "f"));
    // A kind this version doesn't know, newest of all, takes its place under the limit and is left out.
    set("INSERT INTO notifications (kind, title, body, created_at) VALUES ('future', 't', '', 9e12)");
    set("UPDATE notifications SET created_at = 100 WHERE source = 'reminder:a'");
    set("UPDATE notifications SET created_at = 200 WHERE source = 'f'");
    EXPECT_EQ(store->bell().unreadNotificationCount(), 3);
    // The limit of 3 is applied before the unknown kind is dropped, so two notifications come
    // back.
    const auto two = store->bell().notifications(3);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], (BellNotification{two[0].id, BellNotification::Kind::importFailed, "Couldn't read Scan.pdf",
                                        "unreadable", doc, 200, std::nullopt, "f"}));
    EXPECT_EQ(two[1].title, "Électricité due");
    EXPECT_EQ(two[1].source, "reminder:a");
    EXPECT_EQ(two[1].documentID, std::nullopt);
    // An id marks one notification as read; without an id, further down, the rest are marked too,
    // including the one of unknown kind.
    store->bell().markNotificationsRead(two[1].id);
    EXPECT_EQ(store->bell().unreadNotificationCount(), 2);
    EXPECT_TRUE(store->bell().notifications(50)[1].isRead());
    EXPECT_FALSE(store->bell().notifications(50)[0].isRead());
    store->bell().markNotificationsRead(std::nullopt);
    EXPECT_EQ(store->bell().unreadNotificationCount(), 0);
    store->close();
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { store->bell().unreadNotificationCount(); }, [&] { store->bell().notifications(50); },
             [&] { store->bell().markNotificationsRead(std::nullopt); }})
        EXPECT_EQ(failureText(operation), "The library is locked.");
}

// The share is taken from the stored pages and must reach nine in ten. A document without pages
// doesn't qualify.
TEST_F(ImportQueueTest, MostlyTextLayerNeedsNineInTen) {
    const auto id = add("Doc");
    EXPECT_FALSE(store->documents().mostlyTextLayer(id));
    // Eight of ten pages come from the text layer, which is too few. Saving page 9 again with that
    // source makes nine, and the limit itself is enough.
    for (int page = 1; page <= 10; ++page)
        store->documents().savePage(id, page, "", std::nullopt, std::nullopt, page <= 8 ? "text-layer" : "vision",
                                    std::nullopt, 0, std::nullopt);
    EXPECT_FALSE(store->documents().mostlyTextLayer(id));
    store->documents().savePage(id, 9, "", std::nullopt, std::nullopt, "text-layer", std::nullopt, 0, std::nullopt);
    EXPECT_TRUE(store->documents().mostlyTextLayer(id));
}

// The claim takes A, so C stays queued, and B in the state "adding" appears in none of the counts.
// The page total doesn't depend on status: the one stored page belongs to C.
TEST_F(ImportQueueTest, CountsLeaveAddingOut) {
    add("A");
    add("B", "adding");
    const auto c = add("C");
    store->documents().claimNext();
    store->documents().savePage(c, 1, "", std::nullopt, std::nullopt, "vision", std::nullopt, 0, std::nullopt);
    EXPECT_EQ(store->documents().counts(),
              (ImportCounts{.queued = 1, .reading = 1, .saved = 0, .failed = 0, .pages = 1}));
}

// The saved documents are counted as all the others taken from the whole: statuses that sort either
// side of 'saved', known or not, must each land where they belong.
TEST_F(ImportQueueTest, CountsEachStatusWhereverItSortsBesideSaved) {
    // An empty library must give zeros and not fail.
    EXPECT_EQ(store->documents().counts(), ImportCounts{});
    std::vector<std::int64_t> ids;
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) ids.push_back(add(name));
    const struct {
        std::vector<std::string> statuses;
        ImportCounts counts;
    } cases[] = {
        {{"saved", "saved", "saved", "saved", "saved", "saved"}, {.saved = 6}},
        {{"queued", "queued", "reading", "failed", "saved", "saved"},
         {.queued = 2, .reading = 1, .saved = 2, .failed = 1}},
        {{"queued", "queued", "queued", "failed", "failed", "failed"}, {.queued = 3, .failed = 3}},
        // Unknown statuses are left out, before 'saved' and after it.
        {{"adding", "Saved", "saved ", "weird", "saved", "failed"}, {.saved = 1, .failed = 1}},
    };
    for (const auto& c : cases) {
        // The same six documents take on each row's statuses in turn, so nothing is left over from
        // the row before. "adding" and "Saved" sort before 'saved', "saved " with its space and
        // "weird" after it, and none of these may be counted as saved.
        for (std::size_t i = 0; i < ids.size(); ++i)
            set("UPDATE documents SET status = ?1 WHERE id = ?2", {c.statuses[i], ids[i]});
        EXPECT_EQ(store->documents().counts(), c.counts) << c.statuses[0] << ", " << c.statuses[3];
    }
}

// Opening the store cleans up after a run that ended in the middle of reading or adding.
TEST_F(ImportQueueTest, OpeningRequeuesInterruptedReading) {
    const auto a = add("A"), b = add("B"), adding = add("C", "adding");
    store->documents().claimNext();
    store->documents().claimNext();
    set("INSERT INTO cards (document_id, type, issuer, title, summary, key_numbers, seconds, people_read) "
        "VALUES (?1, 'receipt', '', '', '', '', 0, -1)",
        {a});
    // The old store has to be gone before the folder is opened again. A and B are still marked as
    // reading at this point, as after a crash.
    store.reset();
    store = openStore();
    EXPECT_EQ(store->documents().counts().queued, 3);
    // Both documents that were being read get the crash mark, and their attempt is taken back. C
    // was only being added and is queued without a mark.
    EXPECT_EQ(value("SELECT count(*) FROM documents WHERE error = ?1 AND attempts = 0", {crashMarkText}), 2);
    // Opening also changes the card value from -1 to -2 for a document whose reading was cut
    // short.
    EXPECT_EQ(value("SELECT people_read FROM cards WHERE document_id = ?1", {a}), -2);
    EXPECT_EQ(value("SELECT status = 'queued' FROM documents WHERE id = ?1", {adding}), 1);

    // The same suspect read alone three times is given up.
    set("UPDATE documents SET status = 'saved' WHERE id IN (?1, ?2)", {a, adding});
    // B is the one document left in the queue and already carries the mark, so each round reads it
    // alone and ends before it finishes. The third time it is given up as failed, with an error
    // text of its own.
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(store->documents().claimNext()->id, b);
        store.reset();
        store = openStore();
    }
    EXPECT_EQ(store->documents().documentIDs(ImportStatus::failed), (std::vector<std::int64_t>{b}));
    EXPECT_EQ(value("SELECT error = 'The app closed unexpectedly each time it read this file.' FROM documents "
                    "WHERE id = ?1",
                    {b}),
              1);
}

// Covers which pages give back decoded elements, and what clearing a reading removes and keeps.
TEST_F(ImportQueueTest, ModelPagesDecodeAndClearingForgetsWhatReadingDerived) {
    const auto id = add("Doc");
    const std::string elements =
        R"([{"text":"Total","box":[1,2,3,4],"type":"vision"},{"text":"logo","type":"picture"}])";
    // Page 1 alone meets both conditions, a source of "model" and elements that decode. Broken
    // text on page 2 and no value on page 4 are passed over without an error, and page 3 has
    // another source.
    for (const auto& [page, source, stored] : std::vector<std::tuple<int, const char*, SQLValue>>{
             {1, "model", elements}, {2, "model", "not json"}, {3, "vision", elements}, {4, "model", SQLValue()}})
        set("INSERT INTO pages (document_id, page, text, seconds, source, elements) VALUES (?1, ?2, 't', 0, ?3, ?4)",
            {id, page, source, stored});
    const auto pages = store->pages().modelPageElements(id);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].first, 1);
    // An element without a box decodes to one with no box set and isn't dropped.
    EXPECT_EQ(pages[0].second,
              (std::vector<PageElement>{{"Total", Box{1, 2, 3, 4}, "vision"}, {"logo", std::nullopt, "picture"}}));

    store->documents().saveProse("prose", id, 1);
    set("INSERT INTO cards (document_id, type, issuer, title, summary, key_numbers, seconds) "
        "VALUES (?1, 'receipt', '', '', '', '', 0)",
        {id});
    set("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector) "
        "VALUES (?1, 0, 'summary', 0, '', '', 'milk bread', x'00')",
        {id});
    set("INSERT INTO card_items (document_id, ord, description, cents) VALUES (?1, 0, 'Milk', 100)", {id});
    store->pages().clearReading(id);
    EXPECT_EQ(value("SELECT (SELECT count(*) FROM cards) + (SELECT count(*) FROM chunks) + "
                    "(SELECT count(*) FROM card_items)"),
              0);
    // The search index is asked separately, since it could still find the words after the chunk
    // rows are gone.
    EXPECT_EQ(value("SELECT count(*) FROM chunks_fts WHERE chunks_fts MATCH 'milk'"), 0);
    EXPECT_EQ(store->documents().prose(id), std::nullopt);
    // The four pages stay: clearing removes what was derived from them, not the pages themselves.
    EXPECT_EQ(value("SELECT count(*) FROM pages WHERE document_id = ?1", {id}), 4);
}

// The page text is built again from the new elements, so the two can't drift apart.
TEST_F(ImportQueueTest, ReplacingPageElementsRewritesTheTextFromTheirLines) {
    const auto id = add("Doc");
    for (int page : {1, 2})
        set("INSERT INTO pages (document_id, page, text, seconds, source, elements) "
            "VALUES (?1, ?2, 'old', 0, 'model', '[]')",
            {id, page});
    // "Total" and "12.00" share the same height, 200 to 220, and become one line joined by a bar.
    // "Paid" starts lower at 240 and gets a line of its own, and the picture without text adds
    // nothing.
    const std::vector<PageElement> elements{{"Total", Box{100, 200, 160, 220}, "print"},
                                            {"12.00", Box{170, 200, 220, 220}, "printed"},
                                            {"Paid", Box{100, 240, 160, 260}, "handwritten"},
                                            {"", std::nullopt, "picture"}};
    store->pages().replacePageElements(elements, 2, id);
    const auto page = [&](int number) {
        return store->database().withConnection([&](const SQLConnection& c) {
            return c.query("SELECT elements, text FROM pages WHERE document_id = ?1 AND page = ?2", {id, number});
        });
    };
    EXPECT_EQ(page(2), (SQLRows{{MessageCoding::encode(elements), "Total | 12.00\nPaid\n"}}));
    EXPECT_EQ(page(1), (SQLRows{{"[]", "old"}}));
    const auto pages = store->pages().modelPageElements(id);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].second, elements);

    // An empty list is stored as an empty array together with an empty text; the old text must not
    // remain.
    store->pages().replacePageElements({}, 1, id);
    EXPECT_EQ(page(1), (SQLRows{{"[]", ""}}));
    // Neither a page that doesn't exist nor an unknown document gets a new row, so the count stays
    // at two.
    store->pages().replacePageElements(elements, 3, id);
    store->pages().replacePageElements(elements, 1, id + 1);
    EXPECT_EQ(value("SELECT count(*) FROM pages"), 2);

    store->close();
    EXPECT_EQ(failureText([&] { store->pages().replacePageElements(elements, 1, id); }), "The library is locked.");
}

// One thread holds the connection, a second waits for it with a claim, and a third closes the
// store. The claim must fail and leave the document untouched, even though the connection becomes
// free again.
TEST_F(ImportQueueTest, ACallWaitingForTheLockFailsOnceTheStoreCloses) {
    const auto id = add("A");
    // The first latch tells that the connection is held, the second lets it go.
    std::latch holding(1), release(1);
    std::thread holder([&] {
        store->database().withConnection([&](const SQLConnection&) {
            holding.count_down();
            release.wait();
        });
    });
    holding.wait();
    std::string waiterFailure;
    std::thread waiter([&] { waiterFailure = failureText([&] { store->documents().claimNext(); }); });
    // Only makes it likely that the claim is already waiting; it must fail either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Closing runs on its own thread, as the connection is still in use. The connection is let go
    // only after the database reports itself closed; otherwise the claim could get in first and
    // succeed.
    std::thread closer([&] { store->close(); });
    while (!store->database().isClosed()) std::this_thread::yield();
    release.count_down();
    // The failure text is written by the waiting thread, so it may be read only after the join.
    for (auto* thread : {&holder, &waiter, &closer}) thread->join();
    EXPECT_EQ(waiterFailure, "The library is locked.");
    // Reads through a newly opened database, since the store is closed. The claim must have
    // changed neither status nor attempts.
    EXPECT_EQ(scalar(*openDatabase(),
                     "SELECT count(*) FROM documents WHERE id = ?1 AND status = 'queued' AND attempts = 0", {id}),
              1);
}

// Once the store reports itself closed, new calls are refused, while a call already running on the
// connection may finish.
TEST_F(ImportQueueTest, AClosedStoreRefusesAtOnceWhileTheRunningCallEnds) {
    const auto id = add("A");
    std::mutex m;
    std::condition_variable cv;
    bool inside = false;
    std::thread holder([&] {
        store->database().withConnection([&](const SQLConnection&) {
            {
                // The flag is set under the mutex, and the inner block lets the mutex go before
                // the sleep. Held longer, it would keep the main thread from seeing the flag until
                // the call was nearly over.
                std::lock_guard guard(m);
                inside = true;
            }
            cv.notify_all();
            // Keeps the connection busy for a while, so that closing overlaps with a running call.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
    });
    {
        std::unique_lock guard(m);
        // The condition covers both a notice sent before this wait began and a wakeup without one.
        cv.wait(guard, [&] { return inside; });
    }
    std::thread closer([&] { store->close(); });
    while (!store->isClosed()) std::this_thread::yield();
    // Asks for a file and not a database row, so the refusal isn't limited to calls that use the
    // connection.
    EXPECT_EQ(failureText([&] { store->fileData(sha256Hex("A")); }), "The library is locked.");
    closer.join();
    holder.join();
    // The same refusal must hold after closing has ended, for reading and writing calls alike.
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { store->documents().claimNext(); }, [&] { store->documents().counts(); },
             [&] { store->documents().finishDocument(id); }, [&] { store->appendCustody({}); },
             [&] { store->documents().recordFailure(id, "x", true); }})
        EXPECT_EQ(failureText(operation), "The library is locked.");
}

} // namespace
} // namespace qor::test
