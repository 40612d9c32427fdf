// A card's days: read from stored texts, kept as they came when they name no day, and written back
// unchanged either way.
#include "cards/CardDay.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qor::test {
namespace {

// Stricter than CardPrompt::isoDate: "2025-3-05" lacks its padding and names no day here. Whatever
// day() says, text() must return the input unchanged, or storing a card again would alter it.
TEST(CardDayTest, ReadsStoredDaysAndKeepsTextsThatNameNone) {
    const struct {
        const char* text;
        bool isDay;
    } cases[] = {
        {"2024-02-29", true},  {"2025-12-31", true},  {"2025-02-30", false},
        {"2025-10-99", false}, {"2025-10-00", false}, {"2023-02-29", false},
        {"2025-3-05", false},  {"March 2025", false}, {"", false},
    };
    for (const auto& c : cases) {
        const CardDay day = CardDay::fromText(c.text);
        EXPECT_EQ(day.day().has_value(), c.isDay) << c.text;
        EXPECT_EQ(day.text(), c.text);
        if (c.isDay) {
            EXPECT_EQ(day.day()->iso(), c.text);
        }
    }
    // An absent text stays absent, unlike the empty text above, which becomes a CardDay without a
    // day.
    EXPECT_EQ(CardDay::fromText(std::nullopt), std::nullopt);
    EXPECT_EQ(textOf(CardDay::fromText(std::optional<std::string>("2025-02-30"))), "2025-02-30");
    EXPECT_EQ(dayOf(CardDay::fromText(std::optional<std::string>("2025-02-30"))), std::nullopt);
    EXPECT_EQ(dayOf(CardDay::fromText(std::optional<std::string>("2025-02-28"))), CalendarDay::of(2025, 2, 28));
}

// A text that names no day takes its place by its characters: "2025-01-32" follows "2025-01-02"
// because 3 comes after 0. It isn't pulled back to the last day of the month, so it differs from
// "2025-01-31".
TEST(CardDayTest, OrdersAsItsTextDid) {
    const CardDay early = *CalendarDay::of(2024, 12, 31);
    const CardDay late = CardDay::fromText("2025-01-02");
    const CardDay kept = CardDay::fromText("2025-01-32");
    EXPECT_LT(early, late);
    EXPECT_LT(late, kept);
    EXPECT_EQ(late, CardDay(*CalendarDay::of(2025, 1, 2)));
    EXPECT_NE(kept, CardDay::fromText("2025-01-31"));
}

} // namespace
} // namespace qor::test
