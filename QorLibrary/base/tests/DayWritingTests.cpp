#include "base/DayWriting.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace qor {
namespace {

// A day is written in the locale's own order and words, the same day whatever the computer's zone,
// and in the Gregorian calendar of the library's days before 1582 too.
TEST(DayWriting, WritesTheDayInTheLocalesOwnWay) {
    const CalendarDay day = *CalendarDay::of(2026, 3, 6);
    const std::vector<std::tuple<const char*, const char*, std::string>> cases{
        {"yMMMd", "en_US", "Mar 6, 2026"}, {"yMMMd", "en_GB", "6 Mar 2026"}, {"yMMMd", "de_DE", "6. März 2026"},
        {"yMMMM", "en_US", "March 2026"},  {"yMMMM", "de_DE", "März 2026"},  {"MMMd", "en_US", "Mar 6"},
    };
    for (const auto& [skeleton, locale, said] : cases)
        EXPECT_EQ(DayWriting::written(day, skeleton, locale), said) << skeleton << " " << locale;
    EXPECT_EQ(DayWriting::written(*CalendarDay::of(100, 1, 1), "yMMMd", "en_US"), "Jan 1, 100");
    EXPECT_EQ(DayWriting::written(*CalendarDay::of(9999, 12, 31), "yMMMd", "en_US"), "Dec 31, 9999");
}

} // namespace
} // namespace qor
