#include "cards/Spending.h"

#include "base/DayReading.h"
#include "base/Regex.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <unordered_map>

namespace qor::Spending {

namespace {

std::optional<CalendarDay> day(const std::optional<std::string>& text) {
    return text ? DayReading::stored(*text) : std::nullopt;
}

} // namespace

std::optional<long> daysBetween(const std::optional<std::string>& from, const std::optional<std::string>& to) {
    const auto a = day(from), b = day(to);
    if (!a || !b) return std::nullopt;
    return static_cast<long>(a->daysUntil(*b));
}

namespace {

const std::set<std::string> commonWords{"the", "inc", "llc", "and"};

// Lower-cased letters and digits split at blanks; every other character dropped.
std::set<std::string> payeeWords(const std::string& name) {
    std::set<std::string> words;
    std::string word;
    for (const UText16& piece : runsOf(lowered(u16(name)), [](UChar32 c) { return !isWhite(c); })) {
        word.clear();
        for (const UText16& run : letterRuns(piece, true)) word += utf8(run);
        if (!word.empty()) words.insert(word);
    }
    return words;
}

std::set<std::string> significantWords(const std::set<std::string>& words) {
    std::set<std::string> out;
    for (const auto& w : words)
        if (u16(w).countChar32() >= 3 && !commonWords.count(w)) out.insert(w);
    return out;
}

bool namesAgree(const std::string& candidate, const std::string& reference) {
    std::set<std::string> mine = significantWords(payeeWords(candidate));
    if (mine.empty()) mine = payeeWords(candidate);
    if (mine.empty()) return false;
    const std::set<std::string> theirs = payeeWords(reference), prefixes = significantWords(theirs);
    std::size_t shared = 0;
    for (const auto& word : mine) {
        bool counts = theirs.count(word) > 0;
        for (auto it = prefixes.begin(); !counts && it != prefixes.end(); ++it) counts = word.rfind(*it, 0) == 0;
        shared += counts ? 1 : 0;
    }
    return shared >= std::min<std::size_t>(2, mine.size());
}

bool differentDocuments(const Payment& a, const Payment& b) {
    if (!a.document || !b.document) return a.document.has_value() != b.document.has_value();
    return *a.document != *b.document;
}

// A bill and a later payment of it: within three days either way, or paid at most 45 days after
// its date or its due day, whichever is nearer.
bool closeInDays(long d, const Payment& bill, const std::optional<std::string>& paidOn) {
    if (std::labs(d) < 4) return true;
    return bill.bill && d > 0 && std::min(d, daysBetween(bill.due, paidOn).value_or(d)) <= 45;
}

// The day gap from candidate to statement when the two may be one payment.
std::optional<long> acceptableGap(const Payment& statement, const Payment& candidate, bool requireName) {
    if (!differentDocuments(statement, candidate)) return std::nullopt;
    const auto d = daysBetween(candidate.date, statement.date);
    if (!d) return std::nullopt;
    if (!closeInDays(*d, candidate, statement.date)) return std::nullopt;
    if (statement.naming) return namesAgree(candidate.payee, *statement.naming) ? d : std::nullopt;
    if (requireName && candidate.bill && !statement.bill)
        return namesAgree(candidate.payee, statement.payee) ? d : std::nullopt;
    return d;
}

} // namespace

std::map<std::int64_t, std::vector<std::size_t>> paymentsByAmount(const std::vector<std::size_t>& indices,
                                                                  const std::vector<Payment>& payments) {
    std::map<std::int64_t, std::vector<std::size_t>> groups;
    for (std::size_t i : indices) groups[payments[i].cents].push_back(i);
    return groups;
}

namespace {

// The payments of one amount that statement lines may still take. Only a bill can be paid more
// than three days from its date, so the others are kept by day and a line looks at its week alone:
// with many payments of a common amount, scanning all of them for each line grows with the square.
struct AmountPool {
    std::vector<std::pair<std::chrono::sys_days, std::size_t>> byDay; // no bills; by day, then list order
    std::vector<std::size_t> bills;                                   // in list order
};

} // namespace

std::map<std::size_t, std::size_t> matchStatementLines(const std::vector<Payment>& payments, bool requireName) {
    std::unordered_map<std::int64_t, AmountPool> pools;
    for (std::size_t i = 0; i < payments.size(); ++i) {
        const Payment& p = payments[i];
        if (p.statement) continue;
        if (p.bill) {
            pools[p.cents].bills.push_back(i);
        } else if (const auto d = day(p.date)) {
            pools[p.cents].byDay.emplace_back(d->days(), i); // undated, it is never close enough
        }
    }
    for (auto& [cents, pool] : pools) std::sort(pool.byDay.begin(), pool.byDay.end());

    std::vector<bool> taken(payments.size(), false);
    std::map<std::size_t, std::size_t> matches;
    for (std::size_t s = 0; s < payments.size(); ++s) {
        if (!payments[s].statement) continue;
        const auto found = pools.find(payments[s].cents);
        const auto statementDay = day(payments[s].date);
        if (found == pools.end() || !statementDay) continue;
        const AmountPool& pool = found->second;
        // The nearest acceptable payment, the first in list order among equally near ones.
        std::optional<std::size_t> best;
        long bestGap = 0;
        const auto consider = [&](std::size_t candidate) {
            if (taken[candidate]) return;
            const auto gap = acceptableGap(payments[s], payments[candidate], requireName);
            if (!gap) return;
            const long distance = std::labs(*gap);
            if (best && (distance > bestGap || (distance == bestGap && candidate > *best))) return;
            best = candidate;
            bestGap = distance;
        };
        const std::chrono::days nearby(3);
        auto at = std::lower_bound(pool.byDay.begin(), pool.byDay.end(),
                                   std::pair(statementDay->days() - nearby, std::size_t(0)));
        for (; at != pool.byDay.end() && at->first <= statementDay->days() + nearby; ++at) consider(at->second);
        for (std::size_t bill : pool.bills) consider(bill);
        if (!best) continue;
        matches[s] = *best;
        taken[*best] = true;
    }
    return matches;
}

std::set<std::size_t> billsPaidByReceipts(const std::vector<Payment>& payments) {
    std::set<std::size_t> paid;
    std::vector<bool> used(payments.size(), false);
    for (std::size_t b = 0; b < payments.size(); ++b) {
        const Payment& bill = payments[b];
        if (!bill.bill || bill.statement) continue;
        for (std::size_t r = 0; r < payments.size(); ++r) {
            const Payment& receipt = payments[r];
            if (used[r] || receipt.statement || receipt.bill || receipt.cents != bill.cents ||
                !differentDocuments(bill, receipt))
                continue;
            const auto d = daysBetween(bill.date, receipt.date);
            if (!d || !closeInDays(*d, bill, receipt.date) || !namesAgree(bill.payee, receipt.payee)) continue;
            used[r] = true;
            paid.insert(b);
            break;
        }
    }
    return paid;
}

} // namespace qor::Spending
