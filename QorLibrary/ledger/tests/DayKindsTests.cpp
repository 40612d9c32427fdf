// One table of date texts read as each kind of input reads them: the library's stored days, a
// model's card dates, a bank file's cells in both day orders, a typed filter day, the due events'
// rolling days and a date typed into a date field (month first). A row shows where the kinds part
// ways.
#include <base/DayReading.h>
#include <ledger/TransactionLabels.h>
#include <money/EventRecurrence.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qor {
namespace {

using Day = std::optional<std::string>;

Day iso(const std::optional<CalendarDay>& day) { return day ? Day(day->iso()) : std::nullopt; }

struct Row {
    const char* text;
    bool stored;
    Day card, bankMonthFirst, bankDayFirst, typed, rolled, typedField;
};

// Unchanged by any reading but the rolling one, which takes a day past the month's end onwards.
constexpr const char* march7 = "2024-03-07";
const Day none;

const Row rows[] = {
    {"2024-03-07", true, march7, march7, march7, march7, march7, march7},
    {"2024-3-7", false, march7, march7, march7, march7, march7, march7},
    {"2024/03/07", false, march7, march7, march7, march7, none, march7},
    {"2024.03.07", false, march7, march7, march7, march7, none, march7},
    {"2024/03-07", false, none, march7, march7, march7, none, march7},
    {"2024-03-07 14:30", false, march7, march7, march7, march7, none, march7},
    {"2024-03-07T14:30:00Z", false, march7, march7, march7, march7, none, march7},
    {" 2024-03-07\t", false, march7, march7, march7, march7, none, march7},
    {"2024-03-07\n", false, none, none, none, none, none, march7},
    {"2024-02-29", true, "2024-02-29", "2024-02-29", "2024-02-29", "2024-02-29", "2024-02-29", "2024-02-29"},
    {"2024-02-30", false, none, none, none, none, "2024-03-01", none},
    {"2023-02-29", false, none, none, none, none, "2023-03-01", none},
    {"2024-13-01", false, none, none, none, none, "2025-01-01", none},
    {"2024-00-10", false, none, none, none, none, "2023-12-10", none},
    {"0024-01-02", false, none, "2024-01-02", "2024-01-02", "2024-01-02", "0024-01-02", none},
    {"1899-12-31", true, none, "1899-12-31", "1899-12-31", "1899-12-31", "1899-12-31", "1899-12-31"},
    {"1900-01-01", true, "1900-01-01", "1900-01-01", "1900-01-01", "1900-01-01", "1900-01-01", "1900-01-01"},
    {"2200-12-31", true, "2200-12-31", "2200-12-31", "2200-12-31", "2200-12-31", "2200-12-31", "2200-12-31"},
    {"2201-01-01", true, none, "2201-01-01", "2201-01-01", "2201-01-01", "2201-01-01", "2201-01-01"},
    {"03/07/2024", false, none, march7, "2024-07-03", march7, none, march7},
    {"13/07/2024", false, none, none, "2024-07-13", none, none, none},
    {"7.3.24", false, none, "2024-07-03", march7, "2024-07-03", none, "2024-07-03"},
    {"1/2/50", false, none, "2050-01-02", "2050-02-01", "1950-01-02", none, "2050-01-02"},
    {"20240307", false, none, march7, march7, march7, none, march7},
    {"March 7, 2024", false, none, march7, march7, march7, none, march7},
    {"7 Mar 2024", false, none, march7, march7, march7, none, march7},
    {"7-Mar-24", false, none, march7, march7, march7, none, march7},
    {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-03-07", false, none, none, none, none, none, none},
    {"not a date", false, none, none, none, none, none, none},
    {"", false, none, none, none, none, none, none},
};

TEST(DayKinds, EachKindReadsTheTableAsItAlwaysHas) {
    for (const Row& row : rows) {
        const std::string text = row.text;
        EXPECT_EQ(iso(DayReading::stored(text)), row.stored ? Day(text) : std::nullopt) << "stored: " << text;
        EXPECT_EQ(iso(DayReading::card(text)), row.card) << "card: " << text;
        EXPECT_EQ(iso(DayReading::bankFile(text, false)), row.bankMonthFirst) << "bank, month first: " << text;
        EXPECT_EQ(iso(DayReading::bankFile(text, true)), row.bankDayFirst) << "bank, day first: " << text;
        EXPECT_EQ(normalizedFilterDay(text, "en_US"), row.typed) << "typed: " << text;
        const auto rolled = dayDate(text);
        EXPECT_EQ(rolled ? dayText(*rolled) : std::nullopt, row.rolled) << "rolled: " << text;
        EXPECT_EQ(iso(DayReading::typed(text, DayReading::DayOrder::monthDayYear)), row.typedField)
            << "typed in a date field: " << text;
    }
}

} // namespace
} // namespace qor
