/*
 * Turns the rows of the books into one period's totals, months, largest expense categories and
 * partial mark, and formats the margin. The constructors form a chain: the outer ones pair card
 * payments, take pointers to the rows and wrap LedgerProfitLoss::sums in a callable, and the last
 * one does the work. It calls that callable once for the whole period and once more for each month
 * that has rows, so totals and months follow the same rules. The rows are pointed to while
 * computing, and the finished figures hold just their own names and numbers.
 */
#include "accounting/dashboard/LedgerFigures.h"

#include "helpers/CalendarLogic.h"

#include <base/Money.h>
#include <ledgerreports/LedgerProfitLoss.h>

#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <limits>
#include <unicode/numberformatter.h>

namespace qor {
namespace {

// "2025-03-15" gives "2025-03". Such keys sort as text in calendar order.
QString monthKey(const QString& day) { return day.left(7); }

// Falls back to the moment itself when the first day has no valid start.
QDateTime startOfMonth(const QDateTime& moment) {
    const QDate day = moment.date();
    const QDateTime first = QDate(day.year(), day.month(), 1).startOfDay(moment.timeZone());
    return first.isValid() ? first : moment;
}

// The pointers are good only while the vector lives and isn't resized.
LedgerFigures::Rows pointersTo(const std::vector<LedgerTransaction>& transactions) {
    LedgerFigures::Rows rows;
    rows.reserve(transactions.size());
    for (const LedgerTransaction& row : transactions) rows.push_back(&row);
    return rows;
}

// The rows whose day lies from fromDay to toDay ("yyyy-MM-dd"), by the month key of that day, each
// key's rows in input order.
std::map<QString, LedgerFigures::Rows> groupByMonth(const LedgerFigures::Rows& rows, const std::string& fromDay,
                                                    const std::string& toDay) {
    std::map<std::string, LedgerFigures::Rows> groups;
    for (const LedgerTransaction* row : rows) {
        const std::string* day = ledgerReportDay(*row);
        // Days compare as text, so "2025-03-15T10:00" sorts after "2025-03-15" and falls outside a
        // period ending on the 15th. Rows without a day are left out.
        if (day && !day->empty() && fromDay <= *day && *day <= toDay) groups[day->substr(0, 7)].push_back(row);
    }
    std::map<QString, LedgerFigures::Rows> keyed;
    for (auto& [key, group] : groups) keyed.emplace(QString::fromStdString(key), std::move(group));
    return keyed;
}

} // namespace

LedgerFigures::LedgerFigures(const std::vector<LedgerTransaction>& transactions, const QDateTime& from,
                             const QDateTime& to)
    // One pairing of card payments serves the period and each of its months.
    : LedgerFigures(transactions, from, to, LedgerProfitLoss::pairedCardPayments(transactions)) {}

LedgerFigures::LedgerFigures(const std::vector<LedgerTransaction>& transactions, const QDateTime& from,
                             const QDateTime& to, const std::unordered_set<std::string>& paired)
    : LedgerFigures(pointersTo(transactions), from, to, paired) {}

LedgerFigures::LedgerFigures(const Rows& transactions, const QDateTime& from, const QDateTime& to,
                             const std::unordered_set<std::string>& paired)
    : LedgerFigures(transactions, from, to, [&](const Rows& rows) {
          // The captured references outlive every call, since the callable is used only while the
          // delegated constructor runs. A month's rows are summed with the whole period's bounds;
          // groupByMonth has already narrowed them.
          return LedgerProfitLoss::sums(rows, calendarDayString(from).toStdString(),
                                        calendarDayString(to).toStdString(), paired);
      }) {}

LedgerFigures::LedgerFigures(const Rows& transactions, const QDateTime& from, const QDateTime& to, const Sum& sum) {
    const QString fromDay = calendarDayString(from);
    const QString toDay = calendarDayString(to);
    const std::string first = fromDay.toStdString();
    const std::string last = toDay.toStdString();
    const LedgerProfitLoss total = sum(transactions);
    revenue = total.revenueCents();
    expenses = total.expenseCents();
    // Net income and the sentence's difference, and its size, come from these two: both must fit.
    if (total.netIncome() == std::numeric_limits<std::int64_t>::min()) throw AmountTooLarge();
    // Set before the rows are looked at, so a period without rows still has its mark.
    partialLast = partialLabel(to, QDateTime::currentDateTime());

    const std::map<QString, Rows> groups = groupByMonth(transactions, first, last);
    if (!groups.empty()) {
        // Calendar months fill the gaps between rows, and the rows' own keys add odd ones such as
        // "2024-13", whose amounts would otherwise be missing from the months. Sorting must come
        // before unique, which drops only neighbouring duplicates.
        std::vector<QString> keys = monthKeys(from, to);
        for (const auto& [key, rows] : groups) keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const QString& key : keys) {
            const auto group = groups.find(key);
            if (group == groups.end()) {
                months.push_back({key, 0, 0});
                continue;
            }
            const LedgerProfitLoss month = sum(group->second);
            months.push_back({key, month.revenueCents(), month.expenseCents()});
        }
    }

    // Takes the lines in the order the sums give them, so "largest first" rests on that order.
    // Lines at or below zero don't use up one of the eight places.
    for (const LedgerProfitLoss::Line& line : total.expenses) {
        if (line.cents <= 0) continue;
        categories.push_back({QString::fromStdString(line.name), line.cents});
        if (categories.size() == 8) break;
    }
}

std::vector<QString> LedgerFigures::monthKeys(const QDateTime& from, const QDateTime& to) {
    std::vector<QString> keys;
    // Stepping from the first of the month matters: from 20 January to 5 March, steps from the
    // 20th would pass the end before reaching March.
    for (QDateTime month = startOfMonth(from); month.isValid() && month <= to; month = month.addMonths(1))
        keys.push_back(monthKey(calendarDayString(month)));
    return keys;
}

std::optional<QString> LedgerFigures::partialLabel(const QDateTime& to, const QDateTime& now) {
    const QDate day = to.toLocalTime().date();
    if (!day.isValid()) return std::nullopt;
    // Checked before today's date, so a period ending today on the 30th of April has no mark.
    if (day.day() == day.daysInMonth()) return std::nullopt;
    if (day == now.toLocalTime().date()) return QStringLiteral("so far");
    return QStringLiteral("1\u2013") + QString::number(day.day());
}

QString ledgerMarginText(std::int64_t revenue, std::int64_t expenses) {
    return ledgerMarginText(revenue, expenses, QLocale::system().name());
}

QString ledgerMarginText(std::int64_t revenue, std::int64_t expenses, const QString& locale) {
    // Zero would divide by zero, and a negative revenue would flip the sign of the share.
    if (revenue < 1) return QStringLiteral("-");
    // In doubles: the difference of two totals may not fit in 64 bits, the share always does.
    const double share = (static_cast<double>(revenue) - static_cast<double>(expenses)) / static_cast<double>(revenue);
    // The percent unit only adds the sign, so the scale turns 0.25 into 25.0%. If formatting
    // fails, the plain form with a point is used.
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(locale.toLatin1().constData()))
                               .unit(icu::MeasureUnit::getPercent())
                               .scale(icu::number::Scale::powerOfTen(2))
                               .precision(icu::number::Precision::fixedFraction(1))
                               .formatDouble(share, status);
    if (U_FAILURE(status)) return QString::number(share * 100, 'f', 1) + QLatin1Char('%');
    const icu::UnicodeString text = formatted.toString(status);
    // Both types hold UTF-16, and QString copies the characters before the local text goes away.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace qor
