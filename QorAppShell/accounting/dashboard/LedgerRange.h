#pragma once

// The period the accounting dashboard sums up, and the moments it runs between. The payables
// reports page takes its presets from here too.

#include <QCalendar>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace qor {

enum class LedgerRange { thisMonth, lastMonth, thisQuarter, ytd, custom };

namespace LedgerRanges {

inline const QString storageKey = QStringLiteral("accountingDashboardRange");

const QList<LedgerRange>& allCases();
// "This Month", … : stored under the key and shown on the picker.
QString rawValue(LedgerRange range);
// A text that is none of the raw values reads as no range.
std::optional<LedgerRange> fromRawValue(const QString& raw);
// How the dashboard's sentence names the period: "this month", "so far this year", …
QString phrase(LedgerRange range);

// The range the person picked, as stored; none when nothing (or nothing readable) is stored.
std::optional<LedgerRange> stored();
void store(LedgerRange range);
// The stored range, else this month in the simple mode and the year to date otherwise.
LedgerRange effective(std::optional<LedgerRange> stored, bool simple);

struct Bounds {
    QDateTime start;
    QDateTime end;
    bool operator==(const Bounds&) const = default;
};
// From the first moment of the period to now, or for last month to the midnight that starts its
// last day. A day the calendar can't build is replaced by now. Custom runs as the year to date:
// its days come from the person.
Bounds bounds(LedgerRange range, const QDateTime& now, QCalendar calendar = QCalendar());

} // namespace LedgerRanges

} // namespace qor
