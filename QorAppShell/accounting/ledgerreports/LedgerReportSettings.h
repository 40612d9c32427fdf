#pragma once

// The period of a custom report as the report builder offers it: a range key and the first and
// last day it stands for today, in the local time zone and the calendar.

#include <ledgerreports/LedgerReportChoices.h>

#include <QCalendar>
#include <QDateTime>
#include <string>
#include <string_view>

namespace qor {

// The range keys the report builder offers; any other key reads as "ytd".
namespace ReportRangeKeys {
inline constexpr std::string_view ytd = "ytd";
inline constexpr std::string_view lastYear = "last_year";
inline constexpr std::string_view trailing12 = "trailing_12";
inline constexpr std::string_view custom = "custom";
} // namespace ReportRangeKeys

struct ReportDays {
    std::string first;
    std::string last;
    bool operator==(const ReportDays&) const = default;
};

// The first and last day of a range key at the moment now, in now's time zone and the calendar;
// "custom" takes the page's own start and end as they are, neither ordered nor tested. Wherever
// the calendar can't make a date, now stands in for it.
ReportDays reportRangeDays(std::string_view range, const QDateTime& start, const QDateTime& end, const QDateTime& now,
                           QCalendar calendar = QCalendar());

} // namespace qor
