// The register's full load and in-place refresh over a real library, with the library's work run
// in an order the test chooses: a load that ends after a refresh replaced its rows, a refresh
// while nothing is loaded, failures, and a locked library.

#include "appcore/AppTasks.h"
#include <testing/RegisterLibrary.h>
#include "guitesting/TestSupport.h"
#include "accounting/register/TransactionsLoader.h"
#include "appcore/UserMessage.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>
#include <store/books/PostingStore.h>
#include <base/PlainError.h>

#include <QSignalSpy>
#include <deque>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

// Holds the library's work until the test runs it, and its answers until the test hands them over.
struct HeldWork {
    struct Job {
        QPointer<QObject> owner;
        std::function<void(ImportStore&)> work;
        std::function<void(std::exception_ptr)> then;
        std::exception_ptr error;
    };
    std::deque<Job> queued;
    std::deque<Job> answered;
    ImportStore* store = nullptr;

    TransactionsLoader::Runner runner() {
        return [this](QObject* owner, auto work, auto then) {
            queued.push_back({owner, std::move(work), std::move(then), nullptr});
        };
    }
    // Runs the oldest queued work; its answer waits.
    void work() {
        Job job = std::move(queued.front());
        queued.pop_front();
        try {
            job.work(*store);
        } catch (...) {
            job.error = std::current_exception();
        }
        answered.push_back(std::move(job));
    }
    // Hands over the oldest answer, unless its owner went.
    void answer() {
        Job job = std::move(answered.front());
        answered.pop_front();
        if (job.owner) job.then(job.error);
    }
    void answerLast() {
        std::swap(answered.front(), answered.back());
        answer();
    }
    void drain() {
        while (!queued.empty() || !answered.empty()) {
            if (!queued.empty()) work();
            answer();
        }
    }
};

class RegisterLoader : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        HomeCurrency::setCachedCode(std::string("USD"));
        store = makeLibraryStore();
        held.store = store.get();
        lines = importLines(*store, "2024-03-05,Coffee,-4.50\n2024-03-06,Salary,2500.00\n");
        eatingOut = categoryID(*store, "Eating Out");
    }
    TransactionRow row(const TransactionsLoader& loader, const std::string& id) {
        const std::optional<std::size_t> found = loader.rows().find(id);
        if (found) return TransactionRow::make(loader.rows().transaction(*found), "USD");
        ADD_FAILURE() << "no row " << id;
        return TransactionRow::make(loader.rows().transaction(0), "USD");
    }
    std::string coffee() const { return "import-" + std::to_string(lines.at(0)); }
    CategoryChoice coffeeAs(std::optional<std::int64_t> category) const { return {lines.at(0), {}, category}; }

    std::shared_ptr<ImportStore> store;
    HeldWork held;
    std::vector<std::int64_t> lines;
    std::int64_t eatingOut = 0;
};

TEST_F(RegisterLoader, ALoadEndingAfterARefreshReplacedItsRowsKeepsTheRefreshedCategory) {
    TransactionsLoader loader(held.runner());
    loader.load();
    held.drain();
    ASSERT_EQ(loader.phase(), TransactionsLoader::Phase::loaded);
    ASSERT_EQ(loader.rows().size(), 2u);
    EXPECT_FALSE(row(loader, coffee()).txn.category);
    EXPECT_FALSE(loader.booked());
    EXPECT_FALSE(loader.categories().empty());

    // The reload reads first, before the category is written; its answer arrives last.
    loader.load();
    held.work();
    loader.refresh([this](ImportStore& s) { s.categories().setCategories({coffeeAs(eatingOut)}); });
    held.work();
    held.answerLast(); // the change: the refresh re-categorises the loaded rows
    held.work();
    held.answerLast();
    const std::uint64_t refreshed = loader.version();
    ASSERT_TRUE(row(loader, coffee()).txn.category);

    held.answer(); // the reload, read before the change, finds the counter moved on
    EXPECT_EQ(loader.version(), refreshed);
    held.drain();
    EXPECT_EQ(loader.version(), refreshed + 1);
    ASSERT_TRUE(row(loader, coffee()).txn.category);
    EXPECT_EQ(row(loader, coffee()).txn.category->id, eatingOut);
    EXPECT_TRUE(row(loader, coffee()).search.contains(QStringLiteral("eating out")));
}

TEST_F(RegisterLoader, ARefreshBeforeTheFirstLoadOnlyRunsItsChangeAndFailuresKeepTheRows) {
    TransactionsLoader loader(held.runner());
    bool done = false;
    loader.refresh([this](ImportStore& s) { s.categories().setCategories({coffeeAs(eatingOut)}); },
                   [&] { done = true; });
    held.drain();
    EXPECT_TRUE(done);
    EXPECT_EQ(loader.phase(), TransactionsLoader::Phase::loading);
    EXPECT_EQ(loader.version(), 0u);
    EXPECT_EQ(count(*store, "SELECT count(*) FROM bank_imports WHERE category_id IS NOT NULL"), 1);

    loader.load();
    held.drain();
    const auto before = loader.snapshot();
    QSignalSpy failures(&loader, &TransactionsLoader::refreshFailed);
    done = false;
    loader.refresh([](ImportStore&) { throw PlainError("That category is gone."); }, [&] { done = true; });
    held.drain();
    EXPECT_FALSE(done);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0][0].toString(), QStringLiteral("That category is gone."));
    EXPECT_EQ(loader.snapshot(), before);
}

TEST_F(RegisterLoader, ANewerLoadDropsTheOlderAndEntriesMakeTheBooksBooked) {
    TransactionsLoader loader(held.runner());
    QSignalSpy loaded(&loader, &TransactionsLoader::loaded);
    loader.load();
    loader.load();
    held.drain();
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(loader.version(), 1u);

    store->categories().setCategories({coffeeAs(eatingOut)});
    ASSERT_EQ(store->posting().postToBooks().posted, 1);
    loader.load();
    held.drain();
    EXPECT_TRUE(loader.booked());
}

// The task layer the page runs on: a library locked while the page is open fails its next load
// with the store's own sentence, which tells the person what to do, and the rows already shown stay.
TEST_F(RegisterLoader, ALockedLibraryFailsTheLoadAndKeepsTheRows) {
    AppTasks::shared().openLibrary(store);
    TransactionsLoader loader;
    loader.load();
    ASSERT_TRUE(waitFor([&] { return loader.phase() == TransactionsLoader::Phase::loaded; }, 5000));
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    loader.load();
    ASSERT_TRUE(waitFor([&] { return loader.phase() == TransactionsLoader::Phase::failed; }, 5000));
    EXPECT_EQ(loader.failure(), "The library is locked.");
    EXPECT_EQ(loader.rows().size(), 2u);
}

} // namespace
} // namespace qor::test
