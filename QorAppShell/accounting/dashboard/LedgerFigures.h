#pragma once

// The figures of one period of the books: revenue and expenses, month by month, whether the last
// month is still running, and the largest expense categories. The sorting of rows into revenue and
// expenses is the category profit and loss's; this only picks the rows, days and months.

#include <ledgerreports/LedgerProfitLoss.h>
#include <ledger/LedgerTransaction.h>

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace qor {

struct LedgerFigures {
    struct Month {
        QString id; // "yyyy-MM"
        std::int64_t revenue = 0;
        std::int64_t expenses = 0;
        bool operator==(const Month&) const = default;
    };
    struct Category {
        QString name;
        std::int64_t cents = 0;
        bool operator==(const Category&) const = default;
    };

    using Rows = std::vector<const LedgerTransaction*>;

    std::int64_t revenue = 0;
    std::int64_t expenses = 0;
    std::vector<Month> months; // ascending; empty when no row falls in the period
    std::optional<QString> partialLast;
    std::vector<Category> categories; // at most eight, largest first
    bool operator==(const LedgerFigures&) const = default;

    LedgerFigures() = default;
    // Over every row of the books, from the day of from to the day of to. Throws PlainError when a
    // total does not fit, never a wrapped figure.
    LedgerFigures(const std::vector<LedgerTransaction>& transactions, const QDateTime& from, const QDateTime& to);
    // The same with the card payments already paired over every row.
    LedgerFigures(const std::vector<LedgerTransaction>& transactions, const QDateTime& from, const QDateTime& to,
                  const std::unordered_set<std::string>& paired);
    // The same over some of the rows, in the books' order: at least those of the period.
    LedgerFigures(const Rows& transactions, const QDateTime& from, const QDateTime& to,
                  const std::unordered_set<std::string>& paired);
    // The same over exactly the period's rows, whose lines sum gives for any of them.
    using Sum = std::function<LedgerProfitLoss(const Rows&)>;
    LedgerFigures(const Rows& transactions, const QDateTime& from, const QDateTime& to, const Sum& sum);

    // Revenue less expenses; the computation refuses totals whose difference would not fit.
    std::int64_t netIncome() const { return revenue - expenses; }

    // The keys of the calendar months from the one holding from to the one holding to.
    static std::vector<QString> monthKeys(const QDateTime& from, const QDateTime& to);
    // "so far" for a month that runs on past today, "1–15" for one cut short on the 15th of an
    // earlier month, nothing for a month that ends with the period.
    static std::optional<QString> partialLabel(const QDateTime& to, const QDateTime& now);
};

// (revenue − expenses) ÷ revenue as a percentage with one fraction digit in the person's locale;
// "-" without revenue.
QString ledgerMarginText(std::int64_t revenue, std::int64_t expenses);
QString ledgerMarginText(std::int64_t revenue, std::int64_t expenses, const QString& locale);

} // namespace qor
