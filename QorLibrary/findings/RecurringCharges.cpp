#include "findings/RecurringCharges.h"

#include "money/EventRecurrence.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "findings/MerchantGrouping.h"
#include "base/Regex.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unicode/normalizer2.h>
#include <unordered_map>

namespace qor {
namespace {

struct Charge {
    const LedgerTransaction* line;
    std::int64_t day;
};

struct Series {
    std::vector<const Charge*> charges;
    std::int64_t lastDay = 0;
    std::int64_t lastCents = 0;
    void add(const Charge& charge) {
        charges.push_back(&charge);
        lastDay = charge.day;
        lastCents = charge.line->cents;
    }
};

std::optional<RecurringCharge> judge(const std::string& key, std::vector<Charge> charges, std::int64_t unit) {
    std::stable_sort(charges.begin(), charges.end(), [](const Charge& a, const Charge& b) { return a.day < b.day; });
    // A charge joins the most recently started series whose last charge lies 25 to 35 days back at
    // an amount within one unit of its own. Series are found by their last day and then their last
    // amount: a payee charged many times a day has many series in five weeks, and trying each of
    // them for every charge grew with the square of its charges.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::vector<Series> series;
    std::map<std::int64_t, std::multimap<std::int64_t, std::size_t>> byLastDay;
    for (const Charge& charge : charges) {
        // Days only grow, so a series whose last charge lies more than 35 days back takes no more.
        byLastDay.erase(byLastDay.begin(), byLastDay.lower_bound(charge.day - 35));
        const std::int64_t cents = charge.line->cents;
        const std::int64_t low = cents < -limit + unit ? -limit - 1 : cents - unit;
        const std::int64_t high = cents > limit - unit ? limit : cents + unit;
        std::optional<std::size_t> joined;
        for (auto day = byLastDay.begin(); day != byLastDay.end() && day->first <= charge.day - 25; ++day)
            for (auto at = day->second.lower_bound(low); at != day->second.end() && at->first <= high; ++at) {
                // Amounts whose difference leaves 64 bits are no repeat of each other.
                const bool near = Money::orElse(false, [&] {
                    const std::int64_t change = Money::subtract(cents, at->first);
                    return change <= unit && change >= -unit;
                });
                if (near && (!joined || at->second > *joined)) joined = at->second;
            }
        if (joined) {
            std::multimap<std::int64_t, std::size_t>& last = byLastDay[series[*joined].lastDay];
            auto [from, to] = last.equal_range(series[*joined].lastCents);
            last.erase(std::find_if(from, to, [&](const auto& entry) { return entry.second == *joined; }));
        } else {
            joined = series.size();
            series.emplace_back();
        }
        series[*joined].add(charge);
        byLastDay[charge.day].emplace(cents, *joined);
    }
    const Series* longest = &series.front();
    for (const Series& s : series)
        if (s.charges.size() > longest->charges.size()) longest = &s;
    const std::int64_t latest = charges.back().day;
    const Series* current =
        &*std::find_if(series.begin(), series.end(), [&](const Series& s) { return s.lastDay == latest; });
    const Series* chosen = longest;
    std::optional<std::int64_t> was;
    if (current->charges.size() >= 2 && longest->lastDay < current->charges.front()->day) {
        chosen = current;
        was = longest->lastCents;
    }
    if (chosen->charges.size() < 2) return std::nullopt;
    const std::int64_t span = latest - charges.front().day;
    const std::int64_t months = span + 29 > 29 ? (span + 29) / 30 : 1;
    const auto count = static_cast<std::int64_t>(chosen->charges.size());
    if (static_cast<std::int64_t>(charges.size()) - count > months) return std::nullopt;
    const LedgerTransaction& newest = *chosen->charges.back()->line;
    return RecurringCharge{key, newest.merchant, newest.cents, newest.date.value_or(""), count, was};
}

// Texts by their Unicode scalar values after canonical normalisation.
UText16 normalized(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return u16(text);
    UText16 result = nfc->normalize(u16(text), status);
    return U_FAILURE(status) ? u16(text) : result;
}

bool scalarLess(const UText16& a, const UText16& b) { return a.compareCodePointOrder(b) < 0; }

} // namespace

std::string RecurringCharge::nextDue() const {
    return EventRecurrence::nextDate(1, last, RecurrenceRule::monthly, 1, std::nullopt).value_or(last);
}

std::string RecurringCharge::nextDue(const std::string& onOrAfter) const {
    if (!dayDate(last)) return last;
    for (std::int64_t k = 1; k <= 1200; ++k) {
        const auto day = EventRecurrence::nextDate(k, last, RecurrenceRule::monthly, 1, std::nullopt);
        if (!day) return nextDue();
        if (*day >= onOrAfter) return *day;
    }
    return nextDue();
}

std::vector<RecurringCharge> findRecurringCharges(const std::vector<LedgerTransaction>& lines,
                                                  const EntityResolver& resolver, const std::string& currency) {
    return findRecurringCharges(lines, learnMerchantAliases(lines, resolver), currency);
}

std::vector<RecurringCharge> findRecurringCharges(const std::vector<LedgerTransaction>& lines,
                                                  const MerchantGrouping& grouping, const std::string& currency) {
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<Charge>> groups;
    std::unordered_map<std::string, std::string> keys[2]; // by merchant text, for lines and statement lines
    for (const LedgerTransaction& line : lines) {
        if (line.isCredit() || line.isTransfer() || (line.statement && line.matchedDocument)) continue;
        auto [cached, unseen] = keys[line.statement].try_emplace(line.merchant);
        if (unseen) cached->second = grouping.key(line);
        const std::string& key = cached->second;
        if (key.empty() || !line.date) continue;
        const auto day = dayDate(*line.date);
        if (!day) continue;
        auto [group, fresh] = groups.try_emplace(key);
        if (fresh) order.push_back(key);
        group->second.push_back({&line, day->time_since_epoch().count()});
    }
    const std::int64_t unit = HomeCurrency::minorUnitsPerUnit(currency);
    std::vector<std::pair<RecurringCharge, UText16>> found;
    for (const std::string& key : order)
        if (auto charge = judge(key, std::move(groups[key]), unit))
            found.emplace_back(*charge, normalized(charge->merchant));
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first.last != b.first.last) return a.first.last > b.first.last;
        return scalarLess(b.second, a.second);
    });
    std::vector<RecurringCharge> charges;
    charges.reserve(found.size());
    for (auto& [charge, _] : found) charges.push_back(std::move(charge));
    return charges;
}

} // namespace qor
