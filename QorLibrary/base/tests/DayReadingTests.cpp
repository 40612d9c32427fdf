// Typed dates read in each order a locale writes numeric dates in, and a model's written-out card
// dates read against the days a page prints.
#include "base/DayReading.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace qor::test {
namespace {

using Day = std::optional<std::string>;
using DayReading::DayOrder;

Day iso(const std::optional<CalendarDay>& day) { return day ? Day(day->iso()) : std::nullopt; }

TEST(DayReadingTest, ATypedDateIsReadInTheLocalesOrderAndAFourDigitFirstNumberIsTheYear) {
    const struct {
        DayOrder order;
        const char* typed;
        Day day;
    } cases[] = {
        {DayOrder::monthDayYear, "3/5/26", "2026-03-05"},
        {DayOrder::dayMonthYear, "3/5/26", "2026-05-03"},
        {DayOrder::yearMonthDay, "26/3/5", "2026-03-05"},
        {DayOrder::dayMonthYear, "2026-03-05", "2026-03-05"},
        {DayOrder::monthDayYear, "3 / 5 / 2026", "2026-03-05"},
        {DayOrder::monthDayYear, "3/5/2026.", "2026-03-05"},
        {DayOrder::dayMonthYear, "5.3.2026", "2026-03-05"},
        {DayOrder::monthDayYear, "\u00a03/5/26\u2003", "2026-03-05"},
        // Past three separators the numbers are no typed date, nor a bank cell's.
        {DayOrder::monthDayYear, "3 /  5/2026", std::nullopt},
        // Three numbers that are no day give none, without the written-out forms.
        {DayOrder::monthDayYear, "13/5/2026", std::nullopt},
        {DayOrder::dayMonthYear, "29/2/2025", std::nullopt},
        {DayOrder::monthDayYear, "3/5/226", std::nullopt},
        {DayOrder::monthDayYear, "003/5/2026", std::nullopt},
        {DayOrder::dayMonthYear, "5 March 2026", "2026-03-05"},
        {DayOrder::monthDayYear, "Mar 5, 2026", "2026-03-05"},
        {DayOrder::monthDayYear, "\xD9\xA3/\xD9\xA5/\xD9\xA2\xD9\xA6", std::nullopt},
        {DayOrder::monthDayYear, "", std::nullopt},
        {DayOrder::monthDayYear, "soon", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(iso(DayReading::typed(c.typed, c.order)), c.day) << c.typed;
}

// A page printing a day past the month's end bears out a model that copies it, but it is no day to
// keep on a card.
TEST(DayReadingTest, AWrittenCardDateIsTheOneRealDayOfItsReadingsThatThePagePrints) {
    const std::set<std::string> printed = DayReading::printed("Rechnungsdatum: 30.02.2024\nLieferung: 05.03.2024");
    const struct {
        const char* written;
        Day day;
    } cases[] = {
        {"30.02.2024", std::nullopt}, {"30 February 2024", std::nullopt}, {"5 March 2024", "2024-03-05"},
        {"3 May 2024", "2024-05-03"}, {"05.03.2024", std::nullopt},       {"6 March 2024", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(iso(DayReading::writtenCard(c.written, printed)), c.day) << c.written;
}

} // namespace
} // namespace qor::test
