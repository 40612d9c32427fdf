// Dates the model wrote, read as days.
#include "cards/CardDates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {
namespace {

// Accepted forms come back padded, with any time cut off. Both separators must be the same, and
// the years 1899 and 2201 fall outside the range. Spaces, tabs and no-break spaces around the date
// are trimmed, but a line break anywhere refuses the text, and digits of other scripts don't count
// as digits.
TEST(CardDates, IsoDateAcceptsRealDaysInTheWrittenForms) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {"2024-3-7", "2024-03-07"},
        {"2024/03/07 14:30", "2024-03-07"},
        {"2024.12.31T9:05:00Z", "2024-12-31"},
        {" \t2024-02-29\u00a0", "2024-02-29"},
        {"2024/03-07", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"1899-12-31", std::nullopt},
        {"2201-01-01", std::nullopt},
        {"1900-01-01", "1900-01-01"},
        {"2024-03-07\n", std::nullopt},
        {"2024-03-07 14:30\nnext", std::nullopt},
        {"٢٠٢٤-03-07", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-04-31", std::nullopt},
        {"March 7, 2024", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CardPrompt::isoDate(in), out) << in.value_or("(none)");
}

// The month comes first, then the year. 1900 divides by 100 but not by 400 and has no leap day;
// 2000 does.
TEST(CardDates, DaysInMonthFollowsTheGregorianLeapYears) {
    EXPECT_EQ(CardPrompt::daysInMonth(2, 1900), 28);
    EXPECT_EQ(CardPrompt::daysInMonth(2, 2000), 29);
    EXPECT_EQ(CardPrompt::daysInMonth(2, 2024), 29);
    EXPECT_EQ(CardPrompt::daysInMonth(9, 2024), 30);
    EXPECT_EQ(CardPrompt::daysInMonth(12, 2024), 31);
}

} // namespace
} // namespace qor
