#pragma once

// The figures a model-written note on the books may quote, and nothing else: for one period, the
// findings in the bank lines and the monthly charges that stopped, each with the transactions
// behind it. Pure: the pages compute them on the task layer from what they loaded.

#include <EntityName.h>
#include <LedgerInsights.h>
#include <LedgerTransaction.h>
#include <MerchantGrouping.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qor::LedgerInsightFacts {

// What a page loads besides its transactions for the facts.
struct Context {
    EntityResolver resolver{{}, {}, {}};
    std::set<std::string> dismissed; // anomaly keys the person dismissed
};

// Inclusive days, "yyyy-MM-dd".
struct Span {
    std::string from;
    std::string to;
    bool operator==(const Span&) const = default;
};

// A change or amount of at least 25 whole units of the home currency is worth a fact.
std::int64_t significance();

// Money out less money in; throws "The amounts are too large." when the sum leaves 64 bits.
std::int64_t netCents(const std::vector<LedgerTransaction>& transactions);
std::string merchantKey(const LedgerTransaction& transaction, const MerchantGrouping& grouping);

// The 12 largest amounts, the greater id first of two equal ones.
std::vector<InsightRow> evidenceRows(std::vector<LedgerTransaction> transactions);

// The undismissed findings dated within the span, the 8 largest.
std::vector<InsightFact> findingFacts(const std::vector<LedgerTransaction>& transactions, const Span& span,
                                      const EntityResolver& resolver, const std::set<std::string>& dismissed);

// Monthly charges seen at least three times whose last one came 45 to 90 days before through.
std::vector<InsightFact> stoppedChargeFacts(const std::vector<LedgerTransaction>& transactions,
                                            const std::string& through, const EntityResolver& resolver);

} // namespace qor::LedgerInsightFacts
