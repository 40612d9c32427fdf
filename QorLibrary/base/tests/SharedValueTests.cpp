// A shared value reads and compares as the optional it stands for, and a copy never sees a change
// made to another.
#include "base/SharedValue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qor {
namespace {

TEST(SharedValue, ComparesByValueAndACopyKeepsItsOwnAfterTheOtherIsReplaced) {
    SharedValue<std::string> a = std::string("groceries");
    const SharedValue<std::string> copy = a;
    const SharedValue<std::string> apart = std::string("groceries");
    EXPECT_EQ(copy, a);
    EXPECT_EQ(apart, a) << "equal values held apart are equal";
    EXPECT_EQ(std::optional<std::string>(a), std::optional<std::string>("groceries"));

    a = std::string("travel");
    EXPECT_EQ(*copy, "groceries");
    EXPECT_NE(copy, a);
    a.reset();
    EXPECT_FALSE(a.has_value());
    EXPECT_EQ(a, std::nullopt);
    EXPECT_NE(a, copy);
    EXPECT_EQ(a, SharedValue<std::string>(std::optional<std::string>()));
    EXPECT_EQ(a.value_or("none"), "none");
    // Against an optional, both empty are equal, as two optionals are.
    EXPECT_TRUE(a == std::optional<std::string>());
    EXPECT_TRUE(std::optional<std::string>() == a);
    EXPECT_FALSE(copy == std::optional<std::string>());
    EXPECT_TRUE(std::optional<std::string>("groceries") == copy);
    EXPECT_TRUE(copy == "groceries");
    EXPECT_FALSE(a == "groceries");
    EXPECT_THROW(a.value(), std::bad_optional_access);
}

// Counts the values alive, so that a value let go twice or never shows.
struct Counted {
    static inline int alive = 0;
    int n = 0;
    explicit Counted(int value) : n(value) { ++alive; }
    Counted(const Counted& other) : n(other.n) { ++alive; }
    ~Counted() { --alive; }
    bool operator==(const Counted&) const = default;
};

TEST(SharedValue, AValueGoesWithItsLastHolderWhateverThreadLetsItGo) {
    {
        SharedValue<Counted> a = Counted(1);
        ASSERT_EQ(Counted::alive, 1);
        SharedValue<Counted> b = a, c = std::move(b);
        EXPECT_FALSE(b.has_value()) << "moved from";
        auto& self = a;
        a = self;
        c = a;
        EXPECT_EQ(Counted::alive, 1) << "copies, a move and assignments to itself share the one value";
        a.emplace(2);
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_EQ(c->n, 1);
        c = a;
        EXPECT_EQ(Counted::alive, 1) << "the first value went with its last holder";
        a.reset();
        EXPECT_EQ(c->n, 2);

        // Holders made and let go on several threads at once.
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([c] {
                std::vector<SharedValue<Counted>> copies;
                for (int i = 0; i < 10000; ++i) copies.push_back(c);
                while (!copies.empty()) copies.pop_back();
            });
        c = std::nullopt;
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_EQ(Counted::alive, 0);
}

} // namespace
} // namespace qor
