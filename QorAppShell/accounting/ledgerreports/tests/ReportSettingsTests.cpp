// The days a report's range key stands for, in the local time zone.

#include "accounting/ledgerreports/LedgerReportSettings.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

TEST(ReportSettings, RangeKeysGiveTheirDaysInTheLocalZone) {
    // The tests run in Europe/Berlin: 23:30 UTC on New Year's Eve is already the new year there.
    const QDateTime newYear(QDate(2026, 12, 31), QTime(23, 30), Qt::UTC);
    const QDateTime january(QDate(2027, 1, 20), QTime(9, 0));
    const QDateTime december(QDate(2026, 12, 15), QTime(18, 0));
    const QDateTime leapDay(QDate(2024, 2, 29), QTime(12, 0));
    const QDateTime pickedStart(QDate(2026, 5, 31), QTime(0, 0));
    const QDateTime pickedEnd(QDate(2026, 3, 1), QTime(0, 0));
    struct Case {
        const char* range;
        QDateTime now;
        ReportDays days;
    };
    const std::vector<Case> cases = {
        {"ytd", december, {"2026-01-01", "2026-12-15"}},        {"ytd", newYear, {"2027-01-01", "2027-01-01"}},
        {"last_year", newYear, {"2026-01-01", "2026-12-31"}},   {"last_year", leapDay, {"2023-01-01", "2023-12-31"}},
        {"trailing_12", january, {"2026-02-01", "2027-01-20"}}, {"trailing_12", december, {"2026-01-01", "2026-12-15"}},
        {"trailing_12", leapDay, {"2023-03-01", "2024-02-29"}}, {"custom", december, {"2026-05-31", "2026-03-01"}},
        {"quarter", december, {"2026-01-01", "2026-12-15"}},    {"", january, {"2027-01-01", "2027-01-20"}},
        {"YTD", leapDay, {"2024-01-01", "2024-02-29"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportRangeDays(c.range, pickedStart, pickedEnd, c.now), c.days) << c.range << " " << c.days.last;
}

} // namespace
} // namespace qor::test
