/*
 * Turns ledger transactions into short facts with amounts, for notes on the books. Findings and
 * stopped charges each come from a detector elsewhere in the program, are filtered by date, and
 * are cut to a fixed number. Evidence rows and the net sum work directly on the transactions. The
 * functions keep no state between calls, and the two fact builders must be given the same entity
 * resolver if their merchants are to agree.
 */
#include "LedgerInsightFacts.h"

#include "CalendarLogic.h"
#include "LedgerText.h"

#include <AnomalyDetection.h>
#include <HomeCurrency.h>
#include <LedgerReports.h>
#include <RecurringCharges.h>

#include <algorithm>

namespace qor::LedgerInsightFacts {
namespace {

constexpr std::size_t evidenceLimit = 12;
constexpr std::size_t findingLimit = 8;
constexpr std::size_t stoppedLimit = 8;

std::string displayDay(const std::string& day) {
    return payablesDisplayDate(QString::fromStdString(day)).toStdString();
}

} // namespace

// The factor follows the currency: with 100 minor units per unit the threshold is 2500, and with 1
// it is 25.
std::int64_t significance() { return 25 * HomeCurrency::minorUnitsPerUnit(); }

// Credits are subtracted and everything else is added, so a charge of 500 and a credit of 200 give
// 300. The checked helpers guard each step, not just the final sum.
std::int64_t netCents(const std::vector<LedgerTransaction>& transactions) {
    std::int64_t net = 0;
    for (const LedgerTransaction& t : transactions)
        net = t.isCredit() ? checkedDifference(net, t.cents) : checkedSum(net, t.cents);
    return net;
}

std::string merchantKey(const LedgerTransaction& transaction, const MerchantGrouping& grouping) {
    return grouping.key(transaction);
}

// Takes its own copy of the list because the sort reorders it. Only the leading rows are put in
// order; the rest stay unsorted and unused.
std::vector<InsightRow> evidenceRows(std::vector<LedgerTransaction> transactions) {
    const auto larger = [](const LedgerTransaction& a, const LedgerTransaction& b) {
        return a.cents != b.cents ? a.cents > b.cents : a.id > b.id;
    };
    const std::size_t kept = std::min(transactions.size(), evidenceLimit);
    std::partial_sort(transactions.begin(), transactions.begin() + static_cast<std::ptrdiff_t>(kept),
                      transactions.end(), larger);
    std::vector<InsightRow> rows;
    rows.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const LedgerTransaction& t = transactions[i];
        // The paid date goes before the transaction date, and an empty string stands in when both
        // are missing. Likewise a matched document takes precedence over the transaction's own.
        rows.push_back({t.paidDate.value_or(t.date.value_or(std::string())), t.merchant, t.cents,
                        t.matchedDocument ? t.matchedDocument : t.documentID});
    }
    return rows;
}

std::vector<InsightFact> findingFacts(const std::vector<LedgerTransaction>& transactions, const Span& span,
                                      const EntityResolver& resolver, const std::set<std::string>& dismissed) {
    std::vector<LedgerAnomaly> kept;
    // Detection runs over all the transactions given, and the span is applied to its results.
    // Comparing dates as text works because "yyyy-MM-dd" sorts in calendar order, and both end
    // days count.
    for (LedgerAnomaly& found : findAnomalies(transactions, span.to, resolver, HomeCurrency::cachedCode()))
        if (found.date >= span.from && found.date <= span.to && !dismissed.contains(found.id()))
            kept.push_back(std::move(found));
    // Pairs each id with a pointer into kept, so the sort doesn't build ids again. The list kept
    // must not change from here on, or the pointers would dangle.
    std::vector<std::pair<std::string, const LedgerAnomaly*>> keyed;
    for (const LedgerAnomaly& finding : kept) keyed.emplace_back(finding.id(), &finding);
    const std::size_t count = std::min(keyed.size(), findingLimit);
    // Largest amount first; on equal amounts the smaller id wins, so the choice doesn't depend on
    // the detector's order.
    std::partial_sort(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(count), keyed.end(),
                      [](const auto& a, const auto& b) {
                          return a.second->cents != b.second->cents ? a.second->cents > b.second->cents
                                                                    : a.first > b.first;
                      });
    std::vector<InsightFact> facts;
    for (std::size_t i = 0; i < count; ++i) {
        const LedgerAnomaly& f = *keyed[i].second;
        facts.push_back({"Finding, " + std::string(LedgerAnomaly::title(f.kind)) + ": " + f.merchant + " on " +
                             displayDay(f.date) + " (" + f.reason + ")",
                         InsightFact::Money{f.cents},
                         {{f.date, f.merchant, f.cents, f.documentID}}});
    }
    return facts;
}

std::vector<InsightFact> stoppedChargeFacts(const std::vector<LedgerTransaction>& transactions,
                                            const std::string& through, const EntityResolver& resolver) {
    std::vector<InsightFact> facts;
    const QString end = QString::fromStdString(through);
    for (const RecurringCharge& charge : findRecurringCharges(transactions, resolver, HomeCurrency::cachedCode())) {
        // Stops at the first eight that qualify, in the order the detector returns them; they
        // aren't ranked by amount.
        if (facts.size() == stoppedLimit) break;
        if (charge.count < 3) continue;
        const std::optional<QDateTime> last = calendarDate(QString::fromStdString(charge.last));
        if (!last) continue;
        const std::optional<qint64> quiet = daysUntil(end, *last);
        // Both limits are included: 45 and 90 days pass, 44 and 91 don't. A charge whose dates
        // give no day count is left out.
        if (!quiet || *quiet < 45 || *quiet > 90) continue;
        facts.push_back({"Monthly charge that stopped: " + charge.merchant + ", last on " + displayDay(charge.last),
                         InsightFact::Money{charge.cents},
                         {}});
    }
    return facts;
}

} // namespace qor::LedgerInsightFacts
