// The page services' memory budget on its own: leases up to the budget and none past it, an ask
// that waits for a lease to come back, holders asked to give back their idle readers and then
// ended when idle, the longest idle first and never the asker, an ask refused once its wait is
// over, and one that only the asker's own service could make room for refused at once.

#include "QorPages/PageMemory.h"
#include "services/tests/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qor {
namespace {

using namespace std::chrono_literals;
constexpr std::size_t MiB = std::size_t(1) << 20;

// Holds one lease for its readers and one for its service, and gives back what it is asked to.
class FakeHolder final : public PageMemory::Holder {
public:
    FakeHolder(PageMemory& budget, std::size_t readers, std::size_t service, bool idle,
               std::chrono::steady_clock::time_point since)
        : readers_(budget.take(readers, false)), service_(budget.take(service, false)), serviceBytes_(service),
          idle_(idle), since_(since) {}

    void giveBack() override {
        ++askedBack;
        readers_.reset();
    }
    bool endIfIdle() override {
        if (!idle_ || !service_) return false;
        ended = true;
        readers_.reset();
        service_.reset();
        return true;
    }
    std::chrono::steady_clock::time_point idleSince() const override { return since_; }
    std::size_t holds() const override { return service_ ? serviceBytes_ : 0; }

    std::atomic<int> askedBack = 0;
    std::atomic<bool> ended = false;

private:
    PageMemory::Lease readers_;
    PageMemory::Lease service_;
    std::size_t serviceBytes_;
    bool idle_;
    std::chrono::steady_clock::time_point since_;
};

TEST(PageMemory, LendsUpToItsBudgetAndRefusesWhatNeverFits) {
    PageMemory budget(1024 * MiB);
    auto first = budget.take(600 * MiB, false);
    auto second = budget.take(424 * MiB, false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(budget.held(), 1024 * MiB);
    EXPECT_FALSE(budget.take(1, false)) << "a lease past the budget";
    budget.setWaitBound(10s);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(budget.take(1025 * MiB, true)) << "more than the whole budget";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s) << "an ask that can never fit waited";
    first.reset();
    EXPECT_EQ(budget.held(), 424 * MiB);
    EXPECT_TRUE(budget.take(600 * MiB, false));
    EXPECT_EQ(budget.mostHeld(), 1024 * MiB);
}

TEST(PageMemory, AWaitingAskIsLentWhatComesBack) {
    PageMemory budget(1024 * MiB);
    budget.setWaitBound(20s);
    auto held = budget.take(1024 * MiB, false);
    std::thread later([&] {
        std::this_thread::sleep_for(200ms);
        held.reset();
    });
    const auto asked = std::chrono::steady_clock::now();
    auto lease = budget.take(512 * MiB, true);
    later.join();
    EXPECT_TRUE(lease);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 150ms);
    EXPECT_LE(budget.mostHeld(), budget.budget());
}

// The holders' idle readers are asked back first; where that is not enough, idle services are
// ended one at a time, the longest idle first, and the asker's own never.
TEST(PageMemory, AWaitingAskTakesIdleReadersBackThenEndsTheLongestIdleService) {
    struct Case {
        const char* what;
        std::size_t asked;
        bool olderEnded;
        bool newerEnded;
    };
    const Case cases[] = {
        {"the readers given back are enough", 300 * MiB, false, false},
        {"one service more is needed", 600 * MiB, true, false},
        {"two services more are needed", 900 * MiB, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageMemory budget(1024 * MiB);
        budget.setWaitBound(20s);
        const auto now = std::chrono::steady_clock::now();
        auto asker = std::make_shared<FakeHolder>(budget, 100 * MiB, 100 * MiB, true, now - 1h);
        auto older = std::make_shared<FakeHolder>(budget, 200 * MiB, 200 * MiB, true, now - 10min);
        auto newer = std::make_shared<FakeHolder>(budget, 200 * MiB, 200 * MiB, true, now - 1min);
        for (const auto& holder : {asker, older, newer}) budget.add(holder);
        ASSERT_EQ(budget.held(), 1000 * MiB);
        auto lease = budget.take(c.asked, true, asker.get());
        EXPECT_TRUE(lease);
        // The round of asking goes on in the budget's task after the ask is met by those asked first.
        EXPECT_TRUE(testing::eventually([&] { return older->askedBack >= 1 && newer->askedBack >= 1; }))
            << "asked back: the older " << older->askedBack << " times, the newer " << newer->askedBack;
        EXPECT_EQ(older->ended, c.olderEnded);
        EXPECT_EQ(newer->ended, c.newerEnded);
        EXPECT_FALSE(asker->ended) << "the asker's own service was ended";
        EXPECT_LE(budget.mostHeld(), budget.budget());
    }
}

TEST(PageMemory, AnAskThatNothingCanMeetIsRefusedOnceItsWaitIsOver) {
    PageMemory budget(1024 * MiB);
    budget.setWaitBound(1500ms);
    const auto now = std::chrono::steady_clock::now();
    // Busy: nothing idle to end, and no readers to give back.
    auto busy = std::make_shared<FakeHolder>(budget, 0, 1000 * MiB, false, now);
    budget.add(busy);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(budget.take(100 * MiB, true));
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_GE(waited, 1400ms);
    EXPECT_LT(waited, 10s);
    EXPECT_FALSE(busy->ended);
    EXPECT_EQ(budget.held(), 1000 * MiB);
}

// An ask that only the asker's own service could make room for is refused at once, however long
// it may wait; one that the others can meet is met.
TEST(PageMemory, AnAskThatOnlyTheAskersOwnServiceCouldMeetIsRefusedAtOnce) {
    struct Case {
        std::size_t asked;
        bool met;
    };
    for (const Case c : {Case{500 * MiB, false}, Case{300 * MiB, true}}) {
        SCOPED_TRACE(c.asked / MiB);
        PageMemory budget(1024 * MiB);
        budget.setWaitBound(10s);
        const auto now = std::chrono::steady_clock::now();
        auto asker = std::make_shared<FakeHolder>(budget, 100 * MiB, 600 * MiB, false, now);
        auto other = std::make_shared<FakeHolder>(budget, 0, 300 * MiB, true, now - 1min);
        for (const auto& holder : {asker, other}) budget.add(holder);
        const auto asked = std::chrono::steady_clock::now();
        const auto lease = budget.take(c.asked, true, asker.get());
        EXPECT_EQ(bool(lease), c.met);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
        EXPECT_EQ(other->ended, c.met) << "the other service was ended for an ask it could not meet";
    }
}

} // namespace
} // namespace qor
