// Days of the calendar: made only of real dates, read from and written as stored texts, ordered
// and counted across months, leap days and the ends of the years a day may have.
#include "base/CalendarDay.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qor::test {
namespace {

TEST(CalendarDayTest, IsMadeOnlyOfRealDaysWithinFourDigitYears) {
    const struct {
        int year, month, day;
        bool real;
    } cases[] = {
        {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2024, 4, 30, true},  {2024, 4, 31, false}, {2024, 12, 31, true}, {2024, 13, 1, false},
        {2024, 0, 10, false}, {2024, 1, 0, false},  {100, 1, 1, true},    {99, 12, 31, false},
        {9999, 12, 31, true}, {10000, 1, 1, false}, {2024, -1, 5, false}, {2024, 1, 32, false},
    };
    for (const auto& c : cases) {
        const auto day = CalendarDay::of(c.year, c.month, c.day);
        EXPECT_EQ(day.has_value(), c.real) << c.year << "-" << c.month << "-" << c.day;
        if (!day) continue;
        EXPECT_EQ(day->year(), c.year);
        EXPECT_EQ(day->month(), c.month);
        EXPECT_EQ(day->day(), c.day);
    }
}

TEST(CalendarDayTest, ReadsExactlyTheTextItWrites) {
    for (const char* text : {"2024-02-29", "0100-01-01", "9999-12-31", "2026-03-05"}) {
        const auto day = CalendarDay::fromIso(text);
        ASSERT_TRUE(day) << text;
        EXPECT_EQ(day->iso(), text);
    }
    for (const char* text : {"2024-3-05", "2024-03-5", "2024/03/05", "2024-03-05 ", " 2024-03-05", "2024-03-05T00:00",
                             "20240305", "2023-02-29", "0099-12-31", "+202-03-05", "2024-0a-05", "", "2024-03-05\n"})
        EXPECT_EQ(CalendarDay::fromIso(text), std::nullopt) << text;
}

TEST(CalendarDayTest, OrdersAndCountsDaysAcrossMonthsAndLeapDays) {
    const CalendarDay leap = *CalendarDay::fromIso("2024-02-28");
    EXPECT_EQ(leap.plusDays(1)->iso(), "2024-02-29");
    EXPECT_EQ(leap.plusDays(2)->iso(), "2024-03-01");
    EXPECT_EQ(CalendarDay::fromIso("2023-02-28")->plusDays(1)->iso(), "2023-03-01");
    EXPECT_EQ(CalendarDay::fromIso("2024-12-31")->plusDays(1)->iso(), "2025-01-01");
    EXPECT_EQ(CalendarDay::fromIso("2025-01-01")->plusDays(-1)->iso(), "2024-12-31");
    EXPECT_EQ(leap.plusDays(0), leap);
    EXPECT_EQ(leap.daysUntil(*CalendarDay::fromIso("2025-02-28")), 366);
    EXPECT_EQ(CalendarDay::fromIso("2025-02-28")->daysUntil(leap), -366);
    EXPECT_LT(leap, *CalendarDay::fromIso("2024-03-01"));
    EXPECT_GT(*CalendarDay::fromIso("2024-10-01"), *CalendarDay::fromIso("2024-09-30"));
    // Texts of days sort as the days do; a day past ten thousand years is none, not a five-digit text.
    EXPECT_EQ(CalendarDay::fromIso("9999-12-31")->plusDays(1), std::nullopt);
    EXPECT_EQ(CalendarDay::fromIso("0100-01-01")->plusDays(-1), std::nullopt);
    EXPECT_EQ(leap.plusDays(std::int64_t(1) << 62), std::nullopt);
    EXPECT_EQ(leap.plusDays(-(std::int64_t(1) << 62)), std::nullopt);
    EXPECT_EQ(CalendarDay::of(leap.days()), leap);
}

} // namespace
} // namespace qor::test
