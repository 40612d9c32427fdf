#include "findings/RecurringCharges.h"

#include "money/EventRecurrence.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "findings/MerchantGrouping.h"
#include "base/Regex.h"

#include <algorithm>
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
    // Days only grow, so a series whose last charge lies more than 35 days back takes no more charges:
    // only the live ones are searched, most recently started first.
    std::vector<Series> series;
    std::vector<std::size_t> live;
    for (const Charge& charge : charges) {
        std::erase_if(live, [&](std::size_t s) { return series[s].lastDay < charge.day - 35; });
        const auto joined = std::find_if(live.rbegin(), live.rend(), [&](std::size_t s) {
            const std::int64_t gap = charge.day - series[s].lastDay;
            // Amounts whose difference leaves 64 bits are no repeat of each other.
            const bool near = Money::orElse(false, [&] {
                const std::int64_t change = Money::subtract(charge.line->cents, series[s].lastCents);
                return change <= unit && change >= -unit;
            });
            return near && gap >= 25 && gap <= 35;
        });
        if (joined != live.rend()) {
            series[*joined].add(charge);
            continue;
        }
        live.push_back(series.size());
        series.emplace_back().add(charge);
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
