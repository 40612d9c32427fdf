// Typed dates read in each order a locale writes numeric dates in, a model's written-out card dates
// read against the days a page prints, and the library's stored moments read exactly.
#include "base/DayReading.h"

#include <gtest/gtest.h>

#include <chrono>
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

// A date whose day and month could each be the other is read as the page's country writes it: a
// French receipt that prints no currency sign, a British one that prints only its postcode, are day
// first; an American one stays month first.
// "1 Oct - 31 Oct 2025" printed no 1 October 2031: two digits after a spaced dash are the range's
// next day, where a two-digit year written close stays one.
TEST(DayReadingTest, TheDaysOfAPrintedRangeAreNoYears) {
    const std::vector<std::pair<std::string, std::set<std::string>>> cases{
        {"Statement period: 1 Oct - 31 Oct 2025", {"2025-10-31"}},
        {"Period Oct 1 - 31, 2025", {}},
        {"Delivered 5 March - 12 pallets", {}},
        {"Posted 1-Oct-25", {"2025-10-01"}},
        {"Paid 1 Oct 25", {"2025-10-01"}},
        {"Du 1 mars 2025 - 31 mars 2025", {"2025-03-01", "2025-03-31"}},
    };
    for (const auto& [page, days] : cases) EXPECT_EQ(DayReading::printed(page), days) << page;
}

TEST(DayReadingTest, AnOpenNumericDateIsReadInTheOrderOfThePagesCountry) {
    const struct {
        const char* page;
        const char* day;
    } cases[] = {
        {"# Pharmacie des Tilleuls\n24 avenue Jean Jaur\u00e8s, 31000 Toulouse\n09/01/2025  11:47\n"
         "Sous-total\t26,23\nRemise fid\u00e9lit\u00e9\t-2,00\nTOTAL\t24,23\nCB\t24,23",
         "2025-01-09"},
        {"# Copper Kettle Caf\u00e9\n27 Quay Street, Bristol BS1 4DB\n08/03/2025  09:42   Table 6\nTOTAL\t12.30",
         "2025-03-08"},
        {"Tankstelle Nordring\nNordring 12, 28203 Bremen\n03/05/2025 18:20 Kasse 2\nSuper E10\t62,48", "2025-05-03"},
        {"Boulangerie du Port\n03/05/2025\nMerci et \u00e0 bient\u00f4t !", "2025-05-03"},
        {"# Greenleaf Market\n1180 Route 9, Kingston NY 12401\n03/05/2025 14:07\nTOTAL\t4.20", "2025-03-05"},
        {"Hollis Hardware, 12 Avenue Road, Austin TX 78701\n03/05/2025\nTotal 4.20", "2025-03-05"},
    };
    for (const auto& c : cases) {
        const std::set<std::string> printed = DayReading::printedInPageOrder(c.page);
        EXPECT_EQ(printed, std::set<std::string>{c.day}) << c.page;
    }
}

// A loose reading takes "2025-02-29T12:00:00Z" for the 1st of March, a 60th second for the next
// minute and " 2025-3-1T9:30:00Z" for a moment.
TEST(DayReadingTest, AStoredTimestampIsReadOnlyInTheFormTheLibraryWritesAndOnlyAsARealMoment) {
    using std::chrono::sys_seconds;
    const auto at = [](int year, unsigned month, unsigned day, int hours, int minutes, int seconds) {
        return std::optional<sys_seconds>(std::chrono::sys_days(std::chrono::year(year) / month / day) +
                                          std::chrono::hours(hours) + std::chrono::minutes(minutes) +
                                          std::chrono::seconds(seconds));
    };
    const struct {
        const char* text;
        std::optional<sys_seconds> moment;
    } cases[] = {
        {"2025-03-01T09:30:00Z", at(2025, 3, 1, 9, 30, 0)},
        {"1970-01-01T00:00:00Z", sys_seconds{}},
        {"1969-12-31T23:59:59Z", sys_seconds(std::chrono::seconds(-1))},
        {"2024-02-29T23:59:59Z", at(2024, 2, 29, 23, 59, 59)},
        {"2025-02-29T12:00:00Z", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-03-01T09:60:00Z", std::nullopt},
        {"2025-03-01T09:30:60Z", std::nullopt},
        {"2025-03-01T09:30:00", std::nullopt},
        {"2025-03-01T09:30:00.5Z", std::nullopt},
        {"2025-03-01T09:30:00+00", std::nullopt},
        {"2025-03-01 09:30:00Z", std::nullopt},
        {"2025-3-01T09:30:00Z", std::nullopt},
        {"2025-03-01T9:30:00Z", std::nullopt},
        {"2025-03-01T09:-3:00Z", std::nullopt},
        {" 2025-03-01T09:30:00Z", std::nullopt},
        {"2025-03-01T09:30:00Z ", std::nullopt},
        {"2025-03-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DayReading::storedTimestamp(c.text), c.moment) << c.text;
}

} // namespace
} // namespace qor::test
