// A shared value reads and compares as the optional it stands for, and a copy never sees a change
// made to another.
#include "base/SharedValue.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
} // namespace qor
