// The ledger's rows read once for the tasks that want them together, over a real library: callers
// at the same time get one read's rows, equal to a read of their own; a commit in between makes the
// next caller read again and see it; a store not given for sharing reads for each caller.
#include "testing/DocumentStoreTestSupport.h"

#include "ledger/SharedLedgerRows.h"

#include <latch>
#include <thread>

namespace qor::test {
namespace {

class SharedLedgerRowsTest : public DocumentStoreTest {
protected:
    void SetUp() override {
        DocumentStoreTest::SetUp();
        // Enough lines that the readers' reads would overlap if each made its own.
        store->database().transaction([](const SQLConnection& c) {
            for (int i = 0; i < 3000; ++i)
                c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                          "VALUES (14, ?1, ?2, ?3, ?4, 0)",
                          {"2026-0" + std::to_string(i % 9 + 1) + "-1" + std::to_string(i % 10),
                           "Card payment " + std::to_string(i % 40), std::int64_t(-(100 + i)), std::int64_t(i)});
        });
    }
    // Shares the fixture's store, which outlives the hold.
    void share() {
        held = std::shared_ptr<ImportStore>(store.get(), [](ImportStore*) {});
        shareLedgerRows(held);
    }
    void TearDown() override {
        held.reset();
        DocumentStoreTest::TearDown();
    }
    static std::vector<LedgerTransaction> all(const LedgerRows& rows) {
        std::vector<LedgerTransaction> every;
        rows.forEach([&](const LedgerTransaction& row) { every.push_back(row); });
        return every;
    }
    std::vector<std::shared_ptr<const LedgerRows>> readTogether(int callers) {
        std::vector<std::shared_ptr<const LedgerRows>> got(static_cast<std::size_t>(callers));
        std::latch start(callers);
        {
            std::vector<std::jthread> threads;
            for (std::size_t i = 0; i < got.size(); ++i)
                threads.emplace_back([&, i] {
                    start.arrive_and_wait();
                    got[i] = sharedLedgerRows(*store);
                });
        }
        return got;
    }

    std::shared_ptr<ImportStore> held;
};

TEST_F(SharedLedgerRowsTest, CallersAtOnceGetOneReadsRowsEqualToTheirOwn) {
    share();
    std::vector<std::shared_ptr<const LedgerRows>> got = readTogether(4);
    for (const auto& rows : got) EXPECT_EQ(rows.get(), got.front().get()) << "each caller read for itself";
    EXPECT_EQ(got.front()->uncovered, loadLedgerTransactions(*store, false));
    EXPECT_EQ(all(*got.front()), loadLedgerTransactions(*store, true));
    EXPECT_EQ(sharedUncoveredTransactions(*store).get(), &got.front()->uncovered) << "held rows are handed on";

    const std::weak_ptr<const LedgerRows> gone = got.front();
    got.clear();
    EXPECT_TRUE(gone.expired()) << "the rows outlive their last holder";
}

TEST_F(SharedLedgerRowsTest, ACommitInBetweenIsSeenByTheNextCaller) {
    share();
    const std::shared_ptr<const LedgerRows> before = sharedLedgerRows(*store);
    const std::size_t rowsBefore = before->size();
    execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
            "VALUES (14, '2026-12-31', 'New Year Market', -4200, 99999, 0)");
    const std::vector<std::shared_ptr<const LedgerRows>> after = readTogether(3);
    for (const auto& rows : after) EXPECT_EQ(rows.get(), after.front().get());
    ASSERT_NE(after.front().get(), before.get()) << "the rows read before the commit were handed on";
    EXPECT_EQ(after.front()->size(), rowsBefore + 1);
    EXPECT_EQ(after.front()->uncovered.front().merchant, "New Year Market");
    EXPECT_EQ(before->size(), rowsBefore) << "the rows held stay as they were read";
    EXPECT_EQ(after.front()->uncovered, loadLedgerTransactions(*store, false));
}

TEST_F(SharedLedgerRowsTest, AStoreNotSharedIsReadForEachCaller) {
    const std::shared_ptr<const LedgerRows> first = sharedLedgerRows(*store), second = sharedLedgerRows(*store);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->uncovered, second->uncovered);
    std::stop_source stop;
    stop.request_stop();
    share();
    EXPECT_THROW(sharedLedgerRows(*store, stop.get_token()), LedgerLoadCancelled);
    EXPECT_EQ(sharedLedgerRows(*store)->uncovered, first->uncovered) << "a stopped read is not kept";
}

} // namespace
} // namespace qor::test
