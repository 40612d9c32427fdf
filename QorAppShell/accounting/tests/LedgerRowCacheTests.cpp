// The ledger's rows read once for the pages that show them, over real libraries, with the
// library's work run in an order the test chooses: requests joining a read, rows taken from a page
// that holds them, ledger changes and closed libraries making the next request read anew, owners
// that go, failures, and rows of another library.

#include "accounting/register/LedgerRowCache.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "appcore/UserMessage.h"
#include <testing/RegisterLibrary.h>
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>

#include <deque>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

// Holds the library's work until the test runs it; an answer is handed over as its work ends,
// unless its owner went.
struct HeldLane {
    struct Job {
        QPointer<QObject> owner;
        std::function<void(ImportStore&)> work;
        std::function<void(std::exception_ptr)> then;
    };
    std::deque<Job> queued;
    ImportStore* store = nullptr;

    LedgerRowCache::Runner runner() {
        return [this](QObject* owner, auto work, auto then) {
            queued.push_back({owner, std::move(work), std::move(then)});
        };
    }
    // Runs the oldest work; with answer, hands its answer over too.
    void step(bool answer = true) {
        Job job = std::move(queued.front());
        queued.pop_front();
        std::exception_ptr error;
        try {
            job.work(*store);
        } catch (...) {
            error = std::current_exception();
        }
        if (answer && job.owner) job.then(error);
    }
    void drain() {
        while (!queued.empty()) step();
    }
};

// What a page's request came to.
struct Asked {
    LedgerRowCache::Rows rows;
    std::exception_ptr error;
    bool answered = false;
};

class LedgerRowCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        HomeCurrency::setCachedCode(std::string("USD"));
        store = makeLibraryStore();
        lane.store = store.get();
        importLines(*store, "2024-03-05,Caf\xC3\xA9 M\xC3\xBC"
                            "ller,-4.50\n2024-03-06,Salary,2500.00\n");
    }
    // The page keeps the rows it was handed, as the reports page keeps its books.
    void ask(QObject* owner, Asked& asked) {
        cache.read(
            owner, [&asked](ImportStore&, const LedgerRowCache::Rows& rows) { asked.rows = rows; },
            [&asked](std::exception_ptr error) {
                asked.error = error;
                asked.answered = true;
            });
    }
    static void ledgerChanged() { emit LibraryChanges::shared().changed(ledgerChanges); }

    std::shared_ptr<ImportStore> store;
    HeldLane lane;
    LedgerRowCache cache{lane.runner()};
    QObject registerPage, reportsPage;
};

TEST_F(LedgerRowCacheTest, PagesAskingTogetherShareOneReadAndTakeHeldRowsUntilALedgerChange) {
    Asked first, second;
    ask(&registerPage, first);
    ask(&reportsPage, second);
    lane.drain();
    ASSERT_TRUE(first.answered && second.answered);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(cache.reads(), 1u);
    ASSERT_TRUE(first.rows);
    EXPECT_EQ(first.rows, second.rows) << "one set of rows for both pages";
    EXPECT_EQ(first.rows->size(), 2u);

    Asked again;
    ask(&registerPage, again);
    lane.drain();
    EXPECT_EQ(cache.reads(), 1u) << "the reports page still holds the rows";
    EXPECT_EQ(again.rows, first.rows);

    // A change the feed passes on: the page hearing it reads anew, never the rows read before.
    importLines(*store, "2024-03-07,Bakery,-3.20\n");
    Asked heard;
    QObject listener;
    cache.onChange(&listener, [&] { ask(&registerPage, heard); });
    ledgerChanged();
    lane.drain();
    EXPECT_EQ(cache.reads(), 2u);
    ASSERT_TRUE(heard.rows);
    EXPECT_EQ(heard.rows->size(), 3u);

    // Rows nobody holds are let go, and read again when asked.
    first = second = again = heard = {};
    ASSERT_TRUE(waitFor([&] { return !cache.holds(); }, 5000));
    ask(&reportsPage, heard);
    lane.drain();
    EXPECT_EQ(cache.reads(), 3u);
}

// A read joined after a change only while it has not begun, so a page never gets rows read before
// a change it has heard; the page that asked before the change moves to the newer read.
TEST_F(LedgerRowCacheTest, AChangeDuringAReadMakesTheNextRequestReadAgainForEveryoneWaiting) {
    struct Case {
        const char* what;
        bool begunBeforeChange;
        std::uint64_t reads;
        const char* line;
    };
    for (const Case& c : {Case{"change before the read begins", false, 1, "2024-03-08,Rail,-12.00\n"},
                          Case{"change while it reads", true, 2, "2024-03-09,Caf\xC3\xA9,-2.80\n"}}) {
        SCOPED_TRACE(c.what);
        LedgerRowCache own(lane.runner());
        const std::size_t before = static_cast<std::size_t>(count(*store, "SELECT count(*) FROM bank_imports"));
        Asked early, late;
        own.read(
            &registerPage, [&](ImportStore&, const LedgerRowCache::Rows& rows) { early.rows = rows; },
            [&](std::exception_ptr) { early.answered = true; });
        if (c.begunBeforeChange) lane.step(false);
        importLines(*store, c.line);
        ledgerChanged();
        own.read(
            &reportsPage, [&](ImportStore&, const LedgerRowCache::Rows& rows) { late.rows = rows; },
            [&](std::exception_ptr) { late.answered = true; });
        lane.drain();
        EXPECT_EQ(own.reads(), c.reads);
        ASSERT_TRUE(early.answered && late.answered);
        ASSERT_TRUE(early.rows && late.rows);
        EXPECT_EQ(early.rows, late.rows);
        EXPECT_EQ(late.rows->size(), before + 1) << "the line committed before the change is there";
    }
}

TEST_F(LedgerRowCacheTest, AReadNoOwnerWaitsForStopsAndAFailureReachesEveryOwner) {
    {
        QObject gone;
        Asked asked;
        ask(&gone, asked);
        ASSERT_EQ(lane.queued.size(), 1u);
    }
    lane.drain();
    EXPECT_EQ(cache.reads(), 1u);
    Asked next;
    ask(&registerPage, next);
    lane.drain();
    EXPECT_EQ(cache.reads(), 2u) << "the stopped read kept no rows";
    ASSERT_TRUE(next.rows);

    store->close();
    next = {};
    Asked other;
    ledgerChanged();
    ask(&registerPage, next);
    ask(&reportsPage, other);
    lane.drain();
    ASSERT_TRUE(next.answered && other.answered);
    ASSERT_TRUE(next.error && other.error);
    EXPECT_EQ(userMessage(other.error), QString::fromUtf8(libraryLockedText));
    EXPECT_FALSE(next.rows);
}

// After one library closed and another opened, a page may ask before the closing has been heard:
// rows held from the first are never handed to work on the second.
TEST_F(LedgerRowCacheTest, RowsOfAnotherLibraryAreReadAgainInTheOpenOne) {
    Asked held;
    ask(&reportsPage, held);
    lane.drain();
    ASSERT_TRUE(held.rows);

    const std::shared_ptr<ImportStore> other = makeLibraryStore();
    importLines(*other, "2025-01-02,Bookshop,-19.99\n");
    lane.store = other.get();
    Asked asked;
    ask(&registerPage, asked);
    lane.drain();
    ASSERT_TRUE(asked.rows);
    ASSERT_EQ(asked.rows->size(), 1u);
    EXPECT_EQ(asked.rows->merchant(0), "Bookshop");

    // A closed library lets the held rows go.
    lane.store = store.get();
    emit AppTasks::shared().libraryClosed();
    Asked after;
    ask(&registerPage, after);
    lane.drain();
    EXPECT_EQ(cache.reads(), 2u);
}

} // namespace
} // namespace qor::test
