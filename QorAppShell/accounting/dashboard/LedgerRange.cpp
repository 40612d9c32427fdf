/*
 * Gives each range its stored text, its phrase and its start and end moments. One table, indexed
 * by the enum's value, supplies both texts, and the raw text that store writes to the settings is
 * what stored looks up again. The moments are computed from the now and the calendar passed in, in
 * now's time zone.
 */
#include "accounting/dashboard/LedgerRange.h"

#include "appcore/AppSettings.h"

#include <QTimeZone>
#include <array>

namespace qor::LedgerRanges {
namespace {

struct RangeInfo {
    const char* rawValue;
    const char* phrase;
};

// The rows must stand in the enum's order, because info indexes without a check. Changing a raw
// value makes choices already stored under the old text read as none.
constexpr std::array<RangeInfo, 5> rangeTable = {{
    {"This Month", "this month"},
    {"Last Month", "last month"},
    {"This Quarter", "this quarter"},
    {"Year to Date", "so far this year"},
    {"Custom", "in the selected period"},
}};

const RangeInfo& info(LedgerRange range) { return rangeTable[static_cast<std::size_t>(range)]; }

// Midnight at the start of the first day of a month, or now when the calendar has no such day.
QDateTime firstOfMonth(int year, int month, const QDateTime& now, const QCalendar& calendar) {
    const QDate day = calendar.dateFromParts(year, month, 1);
    if (!day.isValid()) return now;
    const QDateTime midnight = day.startOfDay(now.timeZone());
    return midnight.isValid() ? midnight : now;
}

} // namespace

const QList<LedgerRange>& allCases() {
    static const QList<LedgerRange> cases = {LedgerRange::thisMonth, LedgerRange::lastMonth, LedgerRange::thisQuarter,
                                             LedgerRange::ytd, LedgerRange::custom};
    return cases;
}

QString rawValue(LedgerRange range) { return QString::fromUtf8(info(range).rawValue); }

std::optional<LedgerRange> fromRawValue(const QString& raw) {
    for (LedgerRange range : allCases())
        if (rawValue(range) == raw) return range;
    return std::nullopt;
}

QString phrase(LedgerRange range) { return QString::fromUtf8(info(range).phrase); }

std::optional<LedgerRange> stored() {
    const QVariant value = AppSettings::shared().value(storageKey);
    if (!value.isValid()) return std::nullopt;
    return fromRawValue(value.toString());
}

void store(LedgerRange range) { AppSettings::shared().setValue(storageKey, rawValue(range)); }

// A picked range wins in both modes; the mode decides only when there is none.
LedgerRange effective(std::optional<LedgerRange> picked, bool simple) {
    if (picked) return *picked;
    return simple ? LedgerRange::thisMonth : LedgerRange::ytd;
}

Bounds bounds(LedgerRange range, const QDateTime& now, QCalendar calendar) {
    const QCalendar::YearMonthDay parts = calendar.partsFromDate(now.date());
    const int year = parts.year;
    // Keeps the month arithmetic below on a real month number when the date has no parts.
    const int month = parts.month == QCalendar::Unspecified ? 1 : parts.month;
    switch (range) {
    case LedgerRange::thisMonth:
        return {firstOfMonth(year, month, now, calendar), now};
    case LedgerRange::lastMonth: {
        // Month 0 is the last month of the year before.
        const int lastYear = month > 1 ? year : year - 1;
        // Asks the calendar instead of assuming 12, since some calendars have years of 13 months.
        const int last = month > 1 ? month - 1 : calendar.monthsInYear(lastYear);
        // The day before this month's first is last month's final day, whatever its length: in
        // March 2024 that is 29 February.
        const QDate first = calendar.dateFromParts(year, month, 1);
        QDateTime end = now;
        if (first.isValid()) {
            const QDateTime midnight = first.addDays(-1).startOfDay(now.timeZone());
            if (midnight.isValid()) end = midnight;
        }
        return {firstOfMonth(lastYear, last, now, calendar), end};
    }
    case LedgerRange::thisQuarter:
        // Integer division finds the quarter's first month: August gives (8 - 1) / 3 * 3 + 1 = 7,
        // July.
        return {firstOfMonth(year, (month - 1) / 3 * 3 + 1, now, calendar), now};
    case LedgerRange::ytd:
    case LedgerRange::custom:
        break;
    }
    return {firstOfMonth(year, 1, now, calendar), now};
}

} // namespace qor::LedgerRanges
