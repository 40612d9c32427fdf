#pragma once

// The figures a model-written note on the books may quote, and nothing else: for one period, its
// totals and categories against the previous period and the same period last year, the merchants
// behind the largest changes, the findings in the bank lines, the monthly charges that stopped and
// its months. The same books always give the same list in the same order, since the notes are kept
// under the whole list. Pure: the pages compute them on the task layer from what they loaded.

#include "insights/LedgerDayIndex.h"
#include "insights/LedgerLineTable.h"

#include "findings/AnomalyDetection.h"
#include "findings/MerchantGrouping.h"
#include "findings/RecurringCharges.h"
#include "ledgerreports/LedgerProfitLoss.h"
#include "ledger/LedgerTransaction.h"
#include "people/EntityName.h"
#include "studio/LedgerInsights.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {
class ImportStore;
}

namespace qor::LedgerInsightFacts {

// What the facts learn from all the rows whatever the period: which texts are one merchant, the
// monthly series and the rows by day. A page learns them once per load, not on every change of
// period, and learns them again when the books change.
struct Patterns {
    EntityResolver resolver;
    MerchantGrouping grouping; // points at resolver, so a Patterns stays where it was made
    std::vector<RecurringCharge> recurring;
    LedgerDayIndex days;

    Patterns(const std::vector<LedgerTransaction>& rows, EntityResolver resolver);
    Patterns(const Patterns&) = delete;
    Patterns& operator=(const Patterns&) = delete;

    // The findings that hold whatever the period, found from the rows on the first ask from any
    // thread, then kept: a change of period looks only for new monthly charges.
    const SteadyAnomalies& steady(const std::vector<LedgerTransaction>& rows) const;
    // The findings as of a day, from those: kept for the days asked, since most periods end today.
    std::vector<LedgerAnomaly> anomalies(const std::vector<LedgerTransaction>& rows, const std::string& today) const;
    // The card payments paired over every row, which no period changes; kept in the same way.
    const LedgerProfitLoss::PairedPayments& paired(const std::vector<LedgerTransaction>& rows) const;
    // The line each row counts in, which no period changes either; kept in the same way.
    const LedgerLineTable& lines(const std::vector<LedgerTransaction>& rows) const;

private:
    mutable std::once_flag found, pairing, tabling;
    mutable SteadyAnomalies findings;
    mutable LedgerProfitLoss::PairedPayments pairs;
    mutable LedgerLineTable table;
    mutable std::mutex findingsLock;
    mutable std::map<std::string, std::vector<LedgerAnomaly>> findingsAsOf;
};

// What a page loads besides its transactions for the facts.
struct Context {
    EntityResolver resolver{{}, {}, {}};
    std::set<std::string> dismissed; // anomaly keys the person dismissed
    std::string locale;              // the facts' days and months are written in, as ICU names it
    // Learned from the same rows the facts are given; learned on each call when absent.
    std::shared_ptr<const Patterns> patterns;
};

// What the facts read of the store beside the rows: the names as the person merged them and the
// findings they dismissed, with the patterns learned from the rows once for every period.
Context context(ImportStore& store, const std::vector<LedgerTransaction>& rows, std::string locale);

// Inclusive days, "yyyy-MM-dd".
struct Span {
    std::string from;
    std::string to;
    bool operator==(const Span&) const = default;
};

// The current period, the one compared as "previous", and the same dates a year earlier unless the
// period is a whole year.
struct Periods {
    Span now;
    Span previous;
    std::optional<Span> lastYear;
    bool operator==(const Periods&) const = default;
};

// A change or amount of at least 25 whole units of the home currency is worth a fact.
std::int64_t significance();

// Money out less money in; throws "The amounts are too large." when the sum leaves 64 bits.
std::int64_t netCents(const std::vector<LedgerTransaction>& transactions);
std::string merchantKey(const LedgerTransaction& transaction, const MerchantGrouping& grouping);

// The 12 largest amounts, the greater id first of two equal ones.
std::vector<InsightRow> evidenceRows(std::vector<LedgerTransaction> transactions);

// The undismissed findings dated within the span, the 8 largest, their days written in the locale.
std::vector<InsightFact> findingFacts(const std::vector<LedgerTransaction>& transactions, const Span& span,
                                      const EntityResolver& resolver, const std::set<std::string>& dismissed,
                                      const std::string& locale);

// Monthly charges seen at least three times whose last one came 45 to 90 days before through.
std::vector<InsightFact> stoppedChargeFacts(const std::vector<LedgerTransaction>& transactions,
                                            const std::string& through, const EntityResolver& resolver,
                                            const std::string& locale);

// For the three expense lines that moved most against the previous period, the two merchants at
// most that moved each the way it moved by 25 units or more.
std::vector<InsightFact> merchantFacts(const std::vector<LedgerProfitLoss::Line>& now,
                                       const std::vector<LedgerProfitLoss::Line>& previous,
                                       const MerchantGrouping& grouping);

// The range cut at now, in the local time zone; compared with as many months before it when it
// starts on a 1st, else with as many days just before it.
Periods periods(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to,
                std::chrono::system_clock::time_point now);
// The comparison amount, then, for a significant difference, the change and the percentage.
std::vector<InsightFact> changeFacts(const std::string& label, std::int64_t now, std::int64_t other,
                                     const std::string& against);
std::vector<InsightFact> totalFacts(const LedgerProfitLoss& now, const LedgerProfitLoss& previous,
                                    const std::optional<LedgerProfitLoss>& lastYear);
// The 4 largest revenue and 8 largest expense lines, and uncategorised spending.
std::vector<InsightFact> categoryFacts(const LedgerProfitLoss& now, const LedgerProfitLoss& previous,
                                       const std::optional<LedgerProfitLoss>& lastYear);
// Each month's revenue and expenses within the span, when it covers two months or more, each month
// named in the locale.
std::vector<InsightFact> monthFacts(const std::vector<LedgerTransaction>& transactions, const Span& span,
                                    const std::string& locale);

// The whole list; empty when the period has neither revenue nor expenses. Throws "The amounts are
// too large." when a sum leaves 64 bits.
std::vector<InsightFact> facts(const std::vector<LedgerTransaction>& transactions,
                               std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to,
                               std::chrono::system_clock::time_point now, const Context& context);

} // namespace qor::LedgerInsightFacts
