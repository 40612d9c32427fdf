/*
 * Sorts row positions by report day once, then answers a range of days or months by cutting the
 * run of matching positions out of that order and turning it back into the order of the rows. days
 * and months hand slice a different key and otherwise work alike. The results point into the
 * vector the caller passes, so they hold only while that vector is alive and unmoved. Days are
 * compared as text, which is calendar order for "yyyy-MM-dd".
 */
#include "insights/LedgerDayIndex.h"

#include "ledgerreports/LedgerProfitLoss.h"

#include <algorithm>

namespace qor {
namespace {

std::string_view dayOf(const LedgerTransaction& row) {
    const std::string* day = ledgerReportDay(row);
    return day ? std::string_view(*day) : std::string_view();
}

std::string_view wholeDay(std::string_view day) { return day; }
std::string_view monthOf(std::string_view day) { return day.substr(0, 7); }

} // namespace

LedgerDayIndex::LedgerDayIndex(const std::vector<LedgerTransaction>& rows) : size(rows.size()) {
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!dayOf(rows[i]).empty()) order.push_back(static_cast<std::uint32_t>(i));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return dayOf(rows[a]) < dayOf(rows[b]); });
}

template <class Key>
LedgerDayIndex::Rows LedgerDayIndex::slice(const std::vector<LedgerTransaction>& rows, std::string_view from,
                                           std::string_view to, Key key) const {
    Rows found;
    // Another row count means the kept positions belong to other rows, so each row is tested
    // instead. The count is the whole check: an equal number of rows is taken to be the same rows
    // in the same order.
    if (rows.size() != size || rows.size() > UINT32_MAX) {
        for (const LedgerTransaction& row : rows) {
            const std::string_view day = dayOf(row);
            if (!day.empty() && key(day) >= from && key(day) <= to) found.push_back(&row);
        }
        return found;
    }
    // Both tests only flip once along days in order, since a key is a prefix of its day.
    const auto first =
        std::partition_point(order.begin(), order.end(), [&](std::uint32_t i) { return key(dayOf(rows[i])) < from; });
    const auto last =
        std::partition_point(first, order.end(), [&](std::uint32_t i) { return key(dayOf(rows[i])) <= to; });
    // The run comes out by day. Sorting the numbers restores the order of rows: positions 7, 2, 5
    // become 2, 5, 7.
    std::vector<std::uint32_t> positions(first, last);
    std::sort(positions.begin(), positions.end());
    found.reserve(positions.size());
    for (std::uint32_t i : positions) found.push_back(&rows[i]);
    return found;
}

LedgerDayIndex::Rows LedgerDayIndex::days(const std::vector<LedgerTransaction>& rows, std::string_view from,
                                          std::string_view to) const {
    if (from > to) return {};
    return slice(rows, from, to, wholeDay);
}

LedgerDayIndex::Rows LedgerDayIndex::months(const std::vector<LedgerTransaction>& rows, std::string_view from,
                                            std::string_view to) const {
    if (from > to) return {};
    return slice(rows, from, to, monthOf);
}

} // namespace qor
