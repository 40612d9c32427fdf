// Reading progress, the recovery when the library opens after the app went down, the release at
// quit, and the failed imports.
#include "testing/DocumentStoreTestSupport.h"
#include "store/documents/DocumentStore.h"

namespace qor::test {
namespace {

using ReadingProgressTest = DocumentStoreTest;

// Four documents are being read, and the stored data alone decides the step shown: pages while
// some are missing or the count is unknown, then the summary, then the card once there is prose.
TEST_F(ReadingProgressTest, ProgressTellsPagesSummaryAndCard) {
    const std::int64_t pages = addDocument("a.pdf", {"one"});
    const std::int64_t summary = addDocument("b.pdf", {"one", "two"});
    const std::int64_t card = addDocument("c.pdf", {"one"});
    const std::int64_t unknown = addDocument("d.pdf", {"one", "two", "three"});
    execute("UPDATE documents SET status = 'reading'");
    // One page is stored and three are expected, so this one is still at its pages, 1 of 3.
    execute("UPDATE documents SET page_count = 3 WHERE id = ?1", {pages});
    execute("UPDATE documents SET prose = '# Card next' WHERE id = ?1", {card});
    // Without a page count the reading can't be called complete, so it stays at the pages step
    // although three are stored.
    execute("UPDATE documents SET page_count = NULL WHERE id = ?1", {unknown});
    using S = ReadingStep::Kind;
    EXPECT_EQ(store->documents().readingProgress(),
              (std::vector<ReadingProgress>{{pages, "a.pdf", 1, 3, {S::pages, 1, 3}},
                                            {summary, "b.pdf", 2, 2, {S::summary, 0, std::nullopt}},
                                            {card, "c.pdf", 1, 1, {S::card, 0, std::nullopt}},
                                            {unknown, "d.pdf", 3, std::nullopt, {S::pages, 3, std::nullopt}}}));
    // Pages read are 1 + 2 + 1 + 3 = 7. The expected total is 3 + 2 + 1 = 6, as the unknown count
    // adds nothing, so the first number can exceed the second.
    EXPECT_EQ(store->documents().queuePageTotals(), std::make_pair(std::int64_t{7}, std::int64_t{6}));
}

TEST_F(ReadingProgressTest, OpeningFailsADocumentTheAppKeptClosingOn) {
    struct Case {
        std::vector<std::int64_t> attempts;
        std::vector<std::pair<std::string, std::int64_t>> after;
        const char* error;
    };
    // A document read alone fails at three attempts and is queued again at two, keeping its count.
    // When two were being read, neither fails and each gets one attempt back: 3 becomes 2 and 1
    // becomes 0.
    const Case cases[] = {
        {{3}, {{"failed", 3}}, "The app closed unexpectedly each time it read this file."},
        {{2}, {{"queued", 2}}, "The app closed unexpectedly while reading this. It will be read again by itself."},
        {{3, 1},
         {{"queued", 2}, {"queued", 0}},
         "The app closed unexpectedly while reading this. It will be read again by itself."},
    };
    for (const Case& c : cases) {
        execute("DELETE FROM documents");
        for (std::size_t i = 0; i < c.attempts.size(); ++i) {
            const std::int64_t id =
                addDocument("doc" + std::to_string(i) + "-" + std::to_string(c.attempts[0]) + ".pdf");
            execute("UPDATE documents SET status = 'reading', attempts = ?2 WHERE id = ?1", {id, c.attempts[i]});
        }
        // Opening the store is the step under test: it finds the rows left in 'reading' and
        // settles them.
        store = openStore({}, std::nullopt, documentStoreHooks());
        const SQLRows after = rows("SELECT status, attempts, error FROM documents ORDER BY id");
        ASSERT_EQ(after.size(), c.after.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i][0], SQLValue(c.after[i].first));
            EXPECT_EQ(after[i][1], SQLValue(c.after[i].second));
            EXPECT_EQ(after[i][2], SQLValue(c.error));
        }
    }
}

// A deliberate quit doesn't count against the document: attempts go from 1 back to 0. updated_at
// starts at 5 so that any current time is seen to be later.
TEST_F(ReadingProgressTest, QuittingGivesTheAttemptBack) {
    const std::int64_t id = addDocument("a.pdf");
    execute("UPDATE documents SET status = 'reading', attempts = 1, updated_at = 5 WHERE id = ?1", {id});
    store->documents().releaseReading();
    EXPECT_EQ(rows("SELECT status, attempts, updated_at > 5 FROM documents"), (SQLRows{{"queued", 0, 1}}));
}

TEST_F(ReadingProgressTest, FailedImportsAreListedRetriedAndRemovedWhenNeverSaved) {
    const std::int64_t fresh = addDocument("fresh.pdf");
    const std::int64_t once = addSaved("once.pdf", cardOf("receipt", 1));
    // With no reason stored, the list below shows "unknown" and the general failed code.
    execute("UPDATE documents SET status = 'failed', error = NULL, updated_at = 1 WHERE id = ?1", {fresh});
    execute("UPDATE documents SET status = 'failed', error = 'Page 1 of 2: unreadable', error_code = 'damaged',\n"
            "    updated_at = 2 WHERE id = ?1",
            {once});
    EXPECT_EQ(store->documents().failures(200),
              (std::vector<ImportFailure>{{once, "once.pdf", "Page 1 of 2: unreadable", true, ErrorCode::damaged},
                                          {fresh, "fresh.pdf", "unknown", false, ErrorCode::failed}}))
        << "each with the kind stored beside its reason";
    EXPECT_EQ(failureText([&] { store->documents().removeFailed(once); }),
              "Only a file never saved can be removed here.");
    store->documents().removeFailed(fresh);
    // The history is still found by the document's id after the document has been removed.
    EXPECT_EQ(custodyTypes(fresh).back(), "document_deleted");
    // The saved document is the one failure left. Retrying queues it with no attempts used and its
    // error cleared.
    EXPECT_EQ(store->documents().retryFailed(), 1);
    EXPECT_EQ(rows("SELECT status, attempts, error FROM documents"), (SQLRows{{"queued", 0, SQLValue()}}));
    const std::int64_t waiting = addDocument("waiting.pdf");
    // The retried document is queued as well, but it was saved before, so it is left out.
    EXPECT_EQ(store->documents().queuedNeverSavedIDs(), (std::vector<std::int64_t>{waiting}));
}

} // namespace
} // namespace qor::test
