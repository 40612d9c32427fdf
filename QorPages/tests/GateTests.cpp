/*
 * Checks a gate that lets a fixed number of callers inside and queues the rest. The tests hold
 * places themselves and wait until the gate reports blocked callers before they go on, so the
 * order of arrival is set by the test and not by the thread scheduler. The later ones run jobs
 * through the gate and check the order of results, the number running at once, and that a throwing
 * job gives its place back.
 */
#include "QorPages/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

using namespace qor;
using namespace std::chrono_literals;

namespace {

// Waits until `count` callers are blocked in enter().
void awaitWaiters(Gate& gate, std::size_t count) {
    while (gate.waiters() < count) std::this_thread::sleep_for(1ms);
}

} // namespace

TEST(Gate, LetsWaitersInOneByOneInArrivalOrder) {
    Gate gate(1);
    // Takes the only place, so all three threads have to queue.
    gate.enter();
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            gate.enter();
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            gate.leave();
        });
        // The next thread starts only once this one is queued; otherwise the three could arrive in
        // any order.
        awaitWaiters(gate, std::size_t(i) + 1);
    }
    EXPECT_TRUE(order.empty());
    gate.leave();
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(Gate, FreedPlaceGoesToTheOldestWaiterNotANewcomer) {
    Gate gate(2);
    gate.enter();
    gate.enter();
    std::atomic<int> first{-1};
    std::atomic<int> turn{0};
    std::thread waiter([&] {
        gate.enter();
        int expected = -1;
        // Succeeds only while the value is still -1, so the first thread inside is recorded and a
        // later one changes nothing.
        first.compare_exchange_strong(expected, 0);
        ++turn;
    });
    awaitWaiters(gate, 1);
    gate.leave();
    std::thread newcomer([&] {
        gate.enter();
        int expected = -1;
        first.compare_exchange_strong(expected, 1);
        ++turn;
    });
    awaitWaiters(gate, 1);
    while (turn.load() < 1) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(turn.load(), 1) << "the newcomer must wait while two are inside";
    // The threads never leave by themselves. Of the four places entered, the leave above made room
    // for the waiter, this one makes room for the newcomer, and the last two empty the gate.
    gate.leave();
    waiter.join();
    newcomer.join();
    gate.leave();
    gate.leave();
}

TEST(Gate, MapKeepsItemOrderAndBoundsConcurrency) {
    Gate gate(2);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    const std::vector<int> items{1, 2, 3, 4, 5};
    auto results = gate.map(items, [&](int v) {
        const int now = ++inside;
        int seen = most.load();
        // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends
        // once another job has recorded at least as many.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        // Earlier items take longer, 25 ms for the first and 5 ms for the last, so results
        // gathered in order of completion would come out wrong.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * (6 - v)));
        --inside;
        return v * 10;
    });
    EXPECT_EQ(results, (std::vector<int>{10, 20, 30, 40, 50}));
    EXPECT_LE(most.load(), 2);
    EXPECT_TRUE(gate.map(std::vector<int>{}, [](int v) { return v; }).empty());
}

TEST(Gate, MapWithLimitOneStopsAtTheFirstFailure) {
    Gate gate(1);
    std::vector<int> started;
    std::mutex mutex;
    const std::vector<int> items{1, 2, 3, 4};
    EXPECT_THROW(gate.map(items,
                          [&](int v) {
                              {
                                  std::lock_guard lock(mutex);
                                  started.push_back(v);
                              }
                              if (v == 2) throw std::runtime_error("two");
                              return v;
                          }),
                 std::runtime_error);
    // With one place the items run one after another: 2 throws, and 3 and 4 never start.
    EXPECT_EQ(started, (std::vector<int>{1, 2}));
    // Every place was given back.
    gate.enter();
    gate.leave();
}

TEST(Gate, RunGivesThePlaceBackWhenTheJobThrows) {
    Gate gate(1);
    EXPECT_THROW(gate.run([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    // Had the throwing job kept the only place, this call would block for ever.
    EXPECT_EQ(gate.run([] { return 7; }), 7);
}
