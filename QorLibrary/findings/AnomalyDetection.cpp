/*
 * Turns ledger rows into findings in two stages. The first filters the rows to dated spending,
 * sorts them by day and looks for unusual amounts, duplicates and fees, none of which depend on
 * today. The second adds the new monthly charges as of today, sorts everything newest first and
 * drops repeated ids. The overloads that take rows run both stages; a caller that keeps the
 * SteadyAnomalies can repeat the second alone for another day. Histories and clusters are built in
 * one pass, so they rely on the candidates' date order.
 */
#include "findings/AnomalyDetection.h"

#include "base/Money.h"
#include "money/EventRecurrence.h"
#include "base/HomeCurrency.h"
#include "findings/MerchantGrouping.h"
#include "findings/RecurringCharges.h"
#include "base/Regex.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <queue>
#include <set>
#include <unordered_map>

namespace qor {
namespace {

using Kind = LedgerAnomaly::Kind;

// The amounts seen so far and the one at index n / 2 of them sorted, kept as two heaps so that
// each new amount costs a logarithm rather than a sort.
class RunningMedian {
public:
    std::size_t size() const { return lower.size() + upper.size(); }
    // Needs at least one amount, since top() of an empty queue is undefined. An even count gives
    // the upper of the two middle amounts: 10, 20, 30, 40 gives 30.
    std::int64_t median() const { return upper.top(); }
    void add(std::int64_t amount) {
        if (!upper.empty() && amount < upper.top())
            lower.push(amount);
        else
            upper.push(amount);
        // Restores the rule that lower holds n / 2 amounts and upper the rest, which puts index n
        // / 2 on top of upper. With 5 and 10 below and 20 and 30 above, adding 4 makes three below
        // where two belong, so 10 moves up and becomes the median.
        const std::size_t below = size() / 2;
        while (lower.size() > below) {
            upper.push(lower.top());
            lower.pop();
        }
        while (lower.size() < below) {
            lower.push(upper.top());
            upper.pop();
        }
    }

private:
    std::priority_queue<std::int64_t> lower;                                                        // the smaller half
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<std::int64_t>> upper; // from index n / 2
};

struct Candidate {
    // Points into the rows given to candidatesOf, which must outlive the candidates.
    const LedgerTransaction* row;
    std::string key; // merchant group key
};

// Dereferences the date, so the row must have one; candidatesOf lets no undated row through.
LedgerAnomaly finding(Kind kind, const LedgerTransaction& row, std::string reason) {
    return {kind, row.merchant, *row.date, row.cents, std::move(reason), row.documentID};
}

std::vector<Candidate> candidatesOf(const std::vector<LedgerTransaction>& rows, const MerchantGrouping& grouping) {
    std::vector<Candidate> candidates;
    // Caches the group key by merchant text, in one map for statement lines and one for other
    // rows, because the same text can get a different key through an alias that applies to
    // statement lines alone.
    std::unordered_map<std::string, std::string> keys[2];
    for (const LedgerTransaction& row : rows) {
        if (!row.isSpending() || row.isTransfer() || !row.date) continue;
        auto [key, fresh] = keys[row.statement].try_emplace(row.merchant);
        if (fresh) key->second = grouping.key(row);
        candidates.push_back({&row, key->second});
    }
    // Oldest first, with the id settling equal days, so that the findings do not depend on the
    // order in which the rows arrive.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (*a.row->date != *b.row->date) return *a.row->date < *b.row->date;
        return a.row->id < b.row->id;
    });
    return candidates;
}

// Judges a charge against the charges before it, never against later ones, so a new row leaves the
// verdicts on earlier rows as they were unless it changes the grouping.
void findUnusual(const std::vector<Candidate>& candidates, std::int64_t threshold, const std::string& currency,
                 std::vector<LedgerAnomaly>& found) {
    std::unordered_map<std::string, RunningMedian> payees;
    std::unordered_map<std::int64_t, RunningMedian> categories;
    for (const Candidate& c : candidates) {
        const LedgerTransaction& row = *c.row;
        // Both references stay valid while the maps grow, as an unordered_map does not move its
        // elements.
        RunningMedian& payee = payees[c.key];
        RunningMedian* category = row.category ? &categories[row.category->id] : nullptr;
        const RunningMedian* history = nullptr;
        std::string suffix;
        // Three earlier charges make a history. The payee's own takes precedence; the category's
        // serves a payee with fewer, and with neither the charge is not judged.
        if (payee.size() >= 3) {
            history = &payee;
            suffix = "for this payee";
        } else if (category && category->size() >= 3) {
            history = category;
            suffix = "in " + row.category->name;
        }
        if (history) {
            const std::int64_t median = history->median();
            // A charge whose comparison leaves 64 bits is not called unusual.
            const bool unusual = Money::orElse(false, [&] {
                // Both tests must hold, so that small sums do not count merely for being
                // multiples. With a threshold of 2000 and a median of 500, a charge of 1500 is
                // three times the median but just 1000 above it and passes unnoticed, while 2500
                // is reported as 5×.
                return row.cents >= Money::multiply(median, 3) && Money::subtract(row.cents, median) >= threshold;
            });
            if (unusual) {
                // Rounds down, so 3900 against a median of 1000 reads 3×. The lower bound of 1
                // keeps a median of zero from dividing by zero.
                const std::int64_t q = row.cents / std::max<std::int64_t>(median, 1);
                found.push_back(finding(Kind::unusual, row,
                                        std::to_string(q) + "\u00D7 the usual " +
                                            HomeCurrency::currencyText(median, currency) + " " + suffix));
            }
        }
        // Added after the judgement, so that a charge does not shift the median it is measured
        // against. Unusual charges join the history too.
        payee.add(row.cents);
        if (category) category->add(row.cents);
    }
}

// Groups charges by payee key and exact amount, then splits a group into clusters of charges close
// in time. A cluster of two or more becomes one finding.
void findDuplicates(const std::vector<Candidate>& candidates, std::int64_t threshold,
                    std::vector<LedgerAnomaly>& found) {
    struct Cluster {
        std::vector<const LedgerTransaction*> rows;
    };
    // Remembers the groups by first appearance, because the order of an unordered_map is
    // unspecified and would leak into the findings.
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<Cluster>> groups;
    for (const Candidate& c : candidates) {
        const std::string group = c.key + "|" + std::to_string(c.row->cents);
        auto [clusters, fresh] = groups.try_emplace(group);
        if (fresh) order.push_back(group);
        std::vector<Cluster>& list = clusters->second;
        if (!list.empty()) {
            // Measured from the cluster's latest charge, not its first, so clusters can chain: the
            // 1st, 4th and 7th of a month form one. A date that cannot be parsed starts a new
            // cluster.
            const auto last = dayDate(*list.back().rows.back()->date), day = dayDate(*c.row->date);
            if (last && day) {
                const auto gap = (*day - *last).count();
                // On the same day any amount counts as a repeat; one to three days apart it must
                // reach the threshold, so that a small daily purchase is not reported.
                if (gap == 0 || (gap >= 1 && gap <= 3 && c.row->cents >= threshold)) {
                    list.back().rows.push_back(c.row);
                    continue;
                }
            }
        }
        list.push_back({{c.row}});
    }
    for (const std::string& group : order)
        for (const Cluster& cluster : groups[group]) {
            if (cluster.rows.size() < 2) continue;
            const auto first = dayDate(*cluster.rows.front()->date), last = dayDate(*cluster.rows.back()->date);
            const auto days = first && last ? (*last - *first).count() : 0;
            const std::string n = std::to_string(cluster.rows.size());
            // The finding takes the date and document of the first charge. The day count includes
            // both ends: the 1st to the 7th is a difference of 6 and reads "in 7 days".
            found.push_back(finding(Kind::duplicate, *cluster.rows.front(),
                                    days == 0 ? "Charged " + n + " times the same day"
                                              : "Charged " + n + " times in " + std::to_string(days + 1) + " days"));
        }
}

void findNewRecurring(const std::vector<RecurringCharge>& series, const std::string& today, const std::string& currency,
                      std::vector<LedgerAnomaly>& found) {
    const auto day = dayDate(today);
    // The earliest last charge that still counts as new: a today of 2025-03-15 gives 2025-01-29,
    // and that day itself is included. An unreadable today gives no findings of this kind.
    const auto cutoff = day ? dayText(*day - std::chrono::days(45)) : std::nullopt;
    if (!cutoff) return;
    for (const RecurringCharge& charge : series) {
        // A third charge ends the novelty, so a series is reported while it has exactly two. The
        // dates are compared as text, which works because year, month and day stand in that order.
        if (charge.count != 2 || charge.last < *cutoff) continue;
        std::string reason = "Charged a month apart twice: a new subscription?";
        if (charge.was)
            reason = std::string(*charge.was < charge.cents ? "Up" : "Down") + " from " +
                     HomeCurrency::currencyText(*charge.was, currency) + " a month";
        found.push_back({Kind::newRecurring, charge.merchant, charge.last, charge.cents, reason, std::nullopt});
    }
}

// Leaves out fees whose payee already has a monthly series. The series ids are compared with the
// candidates' group keys, so both must come from the same grouping.
void findFees(const std::vector<Candidate>& candidates, const std::vector<RecurringCharge>& series,
              std::vector<LedgerAnomaly>& found) {
    std::set<std::string> monthly;
    for (const RecurringCharge& charge : series) monthly.insert(charge.id);
    using BankType = CardTransaction::BankType;
    for (const Candidate& c : candidates) {
        const LedgerTransaction& row = *c.row;
        const bool fee =
            row.kind == CardTransaction::Kind::fee || row.type == BankType::fee || row.type == BankType::interest;
        if (fee && !monthly.contains(c.key)) found.push_back(finding(Kind::fee, row, "A fee or interest charge"));
    }
}

} // namespace

// These names begin the ids under which dismissals are looked up; renaming one would bring
// dismissed findings of that kind back.
std::string_view LedgerAnomaly::caseName(Kind kind) {
    switch (kind) {
    case Kind::unusual:
        return "unusual";
    case Kind::duplicate:
        return "duplicate";
    case Kind::newRecurring:
        return "newRecurring";
    case Kind::fee:
        return "fee";
    }
    return "unusual";
}

std::string_view LedgerAnomaly::title(Kind kind) {
    switch (kind) {
    case Kind::unusual:
        return "Unusual Amount";
    case Kind::duplicate:
        return "Possible Duplicate";
    case Kind::newRecurring:
        return "New Recurring Charge";
    case Kind::fee:
        return "Fee Charged";
    }
    return "Unusual Amount";
}

// The inverse of title by exact comparison. A kind missing from allAnomalyKinds would not be found
// here.
std::optional<LedgerAnomaly::Kind> LedgerAnomaly::kindTitled(std::string_view text) {
    for (Kind kind : allAnomalyKinds)
        if (title(kind) == text) return kind;
    return std::nullopt;
}

// Uses the stem rather than the merchant's text, so spellings that differ in a number share an id:
// a fee of 1250 cents from "Shop 12" on 2025-03-15 is "fee|shop|2025-03-15|1250". The reason and
// document take no part.
std::string LedgerAnomaly::id() const {
    return std::string(caseName(kind)) + "|" + merchantStem(merchant) + "|" + date + "|" + std::to_string(cents);
}

std::vector<LedgerAnomaly> findAnomalies(const std::vector<LedgerTransaction>& rows, const std::string& today,
                                         const EntityResolver& resolver, const std::string& currency) {
    const MerchantGrouping grouping = learnMerchantAliases(rows, resolver);
    return findAnomalies(rows, today, grouping, findRecurringCharges(rows, grouping, currency), currency);
}

SteadyAnomalies steadyAnomalies(const std::vector<LedgerTransaction>& rows, const MerchantGrouping& grouping,
                                const std::vector<RecurringCharge>& series, const std::string& currency) {
    const std::vector<Candidate> candidates = candidatesOf(rows, grouping);
    const std::int64_t threshold = HomeCurrency::scaledThreshold(2000, currency);
    SteadyAnomalies steady;
    findUnusual(candidates, threshold, currency, steady.charges);
    findDuplicates(candidates, threshold, steady.charges);
    findFees(candidates, series, steady.fees);
    return steady;
}

std::vector<LedgerAnomaly> findAnomalies(const SteadyAnomalies& steady, const std::string& today,
                                         const std::vector<RecurringCharge>& series, const std::string& currency) {
    // A copy, so the caller's steady findings can serve again for another day.
    std::vector<LedgerAnomaly> found = steady.charges;
    findNewRecurring(series, today, currency, found);
    found.insert(found.end(), steady.fees.begin(), steady.fees.end());
    std::vector<std::pair<std::string, std::size_t>> ids;
    ids.reserve(found.size());
    // Builds the ids once up front, since the sort would otherwise compute them anew at each
    // comparison.
    for (std::size_t i = 0; i < found.size(); ++i) ids.emplace_back(found[i].id(), i);
    // Within a day ids run in descending order, which puts unusual first, then newRecurring, fee
    // and duplicate. Equal ids end up adjacent in the order they were found.
    std::stable_sort(ids.begin(), ids.end(), [&](const auto& a, const auto& b) {
        const std::string &da = found[a.second].date, &db = found[b.second].date;
        if (da != db) return da > db;
        return a.first > b.first;
    });
    std::set<std::string> kept;
    std::vector<LedgerAnomaly> result;
    // Keeps the first finding of an id. Moving out of found is fine because no index occurs twice.
    for (const auto& [id, index] : ids)
        if (kept.insert(id).second) result.push_back(std::move(found[index]));
    return result;
}

std::vector<LedgerAnomaly> findAnomalies(const std::vector<LedgerTransaction>& rows, const std::string& today,
                                         const MerchantGrouping& grouping, const std::vector<RecurringCharge>& series,
                                         const std::string& currency) {
    return findAnomalies(steadyAnomalies(rows, grouping, series, currency), today, series, currency);
}

} // namespace qor
