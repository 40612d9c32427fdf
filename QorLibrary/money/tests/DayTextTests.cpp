// Day texts read from printed dates, and the repeat rules of due events.
#include "base/DayReading.h"
#include "money/EventRecurrence.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// Each row pairs a text and an order flag with the ISO day it must give, or nullopt where it must
// give none.
TEST(DayTextTest, ReadsPrintedDates) {
    struct Case {
        const char* text;
        bool dayFirst;
        std::optional<std::string> day;
    };
    // The flag matters only where day and month could trade places: 05/03/2026 is 3 May with false
    // and 5 March with true, while 2026/3/5 stays 5 March even with true. Two-digit years land in
    // this century, so 5.3.26 is in 2026, and so does the padded year 0024.
    const Case cases[] = {
        {"2026-03-05", false, "2026-03-05"},
        {"2026/3/5", true, "2026-03-05"},
        {"20260305", true, "2026-03-05"},
        {"05/03/2026", false, "2026-05-03"},
        {"05/03/2026", true, "2026-03-05"},
        {"5.3.26", true, "2026-03-05"},
        {"29/02/2024", true, "2024-02-29"},
        {"29/02/2025", true, std::nullopt},
        {"0024-01-02", false, "2024-01-02"},
        // A numeric cell that is no day never falls back to the other readings.
        {"31/02/2026", true, std::nullopt},
        {"05/03/226", false, std::nullopt},
        {"20261305", false, std::nullopt},
        {"5 Sept 2024", false, "2024-09-05"},
        {"Sept 5, 2024 at 10:00", false, "2024-09-05"},
        {"SEPT 5, 2024", false, "2024-09-05"},
        {"September 5, 2024", false, "2024-09-05"},
        {"5-Mar-24", false, "2024-03-05"},
        {"Mar 5, 24", false, "2024-03-05"},
        {"2026-03-05T23:30:00-08:00", false, "2026-03-05"},
        {"2026-03-05 23:30", false, "2026-03-05"},
        {"\xE2\x80\x83 2026-03-05\t", false, "2026-03-05"},
        {"", false, std::nullopt},
        {" \t ", false, std::nullopt},
        {"\n2026-03-05", false, std::nullopt},
        // Month names of other languages are read too, whatever this computer's language.
        {"März 5, 2024", false, "2024-03-05"},
        {"5 marca 2024", false, "2024-03-05"},
        {"Mar 5 2024 payment 12", false, "2024-03-05"},
        {"Monday 5 March 2024", false, std::nullopt},
        {"not a date", false, std::nullopt},
        {"99999999999999999999/1/1", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto day = DayReading::bankFile(c.text, c.dayFirst);
        // Both sides are optional ISO texts, so a missing day and a wrong day fail in the same
        // comparison. The streamed text names the failing row, and the loop goes on to the rest.
        EXPECT_EQ(day ? std::optional(day->iso()) : std::nullopt, c.day) << c.text;
    }
}

// A sample tells the order when one of its numbers can't be a month; the second argument is the
// answer when no sample tells.
TEST(DayTextTest, GuessesDayFirstFromTheFirstTellingSample) {
    // 03/04 fits both orders and is passed over; 25 in first place can only be a day.
    EXPECT_TRUE(DayReading::bankFileDayFirst({"03/04/2026", "25/04/2026"}, false));
    // 25 in second place settles month first, against both the later sample and the fallback.
    EXPECT_FALSE(DayReading::bankFileDayFirst({"04/25/2026", "25/04/2026"}, true));
    // Dots count as day first even though 03.04 fits both orders.
    EXPECT_TRUE(DayReading::bankFileDayFirst({"03.04.2026"}, false));
    EXPECT_FALSE(DayReading::bankFileDayFirst({"03/04/2026"}, false));
    EXPECT_TRUE(DayReading::bankFileDayFirst({"03/04/2026"}, true));
    EXPECT_FALSE(DayReading::bankFileDayFirst({"2026-04-25", "x", ""}, false));
}

TEST(EventRecurrenceTest, ListsOccurrencesAfterADay) {
    using R = RecurrenceRule;
    using Days = std::vector<std::string>;
    // The first argument is the day to list after, the third the anchor that sets the rhythm:
    // steps from 10 January first pass 15 May on 10 June.
    EXPECT_EQ(EventRecurrence::occurrences("2026-05-15", 3, std::string("2026-01-10"), R::monthly, 1, std::nullopt),
              (Days{"2026-06-10", "2026-07-10", "2026-08-10"}));
    // Without an anchor the day itself is one, so the list starts a step later.
    EXPECT_EQ(EventRecurrence::occurrences("2026-01-10", 2, std::nullopt, R::daily, 1, std::nullopt),
              (Days{"2026-01-11", "2026-01-12"}));
    // Each month is counted from the anchor, not from the shortened date before it, so 28 February
    // is followed by 31 March. The end day cuts off 31 May, which leaves three of the four asked
    // for.
    EXPECT_EQ(EventRecurrence::occurrences("2026-01-31", 4, std::nullopt, R::monthly, 1, std::string("2026-05-30")),
              (Days{"2026-02-28", "2026-03-31", "2026-04-30"}));
    // The first weekly step is 17 January, one day past the end.
    EXPECT_TRUE(
        EventRecurrence::occurrences("2026-01-10", 3, std::nullopt, R::weekly, 1, std::string("2026-01-16")).empty());
    EXPECT_TRUE(EventRecurrence::occurrences("2026-01-10", 0, std::nullopt, R::daily, 1, std::nullopt).empty());
    // The anchor itself is never listed, even after the day.
    EXPECT_EQ(EventRecurrence::occurrences("2026-01-01", 1, std::string("2026-02-01"), R::monthly, 1, std::nullopt),
              (Days{"2026-03-01"}));
    // An interval below 1 steps as 1 instead of never passing the anchor.
    EXPECT_EQ(EventRecurrence::occurrences("2026-01-10", 1, std::nullopt, R::daily, 0, std::nullopt),
              (Days{"2026-01-11"}));
    EXPECT_TRUE(EventRecurrence::occurrences("x", 3, std::nullopt, R::daily, 1, std::nullopt).empty());
    EXPECT_EQ(EventRecurrence::nextDate(1, "2024-02-29", R::annually, 1, std::nullopt), "2025-02-28");
    EXPECT_EQ(dayText(*dayDate("2026-3-5")), "2026-03-05");
    // dayDate rolls a day past the month's end over into the next month, where bankFile gives none
    // for 31/02/2026.
    EXPECT_EQ(dayText(*dayDate("2026-02-30")), "2026-03-02");
    EXPECT_EQ(dayDate("2026/03/05"), std::nullopt);
    EXPECT_EQ((EventRecurrence{R::weekly, -2, std::nullopt}.clampedStep().interval), 1);
    EXPECT_EQ((EventRecurrence{R::weekly, 3, std::nullopt}.clampedStep().interval), 3);
    EXPECT_EQ(recurrenceRule("Monthly"), std::nullopt);
}

} // namespace
} // namespace qor
