#pragma once

// A category's budget for one month: the monthly amount set for it, what the month's transactions
// show as spent, and the spending of the six months ending with that month. Worked out from the
// register's rows whenever it is needed; nothing of it is stored.

#include <ledgerreports/LedgerProfitLoss.h>
#include <money/TransactionCategory.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct LedgerBudgetLine {
    static constexpr int historyMonths = 6;

    TransactionCategory category;
    std::optional<std::int64_t> budget;                // minor units a month; none without a stored budget
    std::int64_t spent = 0;                            // negative when refunds outweigh the charges
    std::array<std::int64_t, historyMonths> history{}; // oldest first; the last is spent
    bool operator==(const LedgerBudgetLine&) const = default;

    std::int64_t id() const { return category.id; }
    // spent over budget within 0 to 1; 0 without a budget of at least 1.
    double usedFraction() const;
    bool overBudget() const { return budget && spent > *budget; }
    // The six months' spending added up and divided by six, truncated toward zero.
    std::int64_t monthlyAverage() const;

    // One line per category but those named income or transfer, budgeted ones first, then by name
    // (plain character order). month is "yyyy-MM". Throws "The amounts are too large." when a
    // month's spending leaves 64 bits.
    static std::vector<LedgerBudgetLine> lines(const std::vector<TransactionCategory>& categories,
                                               const std::map<std::int64_t, std::int64_t>& budgets,
                                               const std::vector<LedgerTransaction>& transactions,
                                               const std::string& month);
    static std::vector<LedgerBudgetLine> lines(const std::vector<TransactionCategory>& categories,
                                               const std::map<std::int64_t, std::int64_t>& budgets,
                                               const std::vector<LedgerTransaction>& transactions,
                                               const std::string& month,
                                               const LedgerProfitLoss::PairedPayments& paired);
    // The expense lines of the month's profit and loss, by category name.
    static std::map<std::string, std::int64_t> monthSpending(const std::string& month,
                                                             const std::vector<LedgerTransaction>& transactions);
    static std::map<std::string, std::int64_t> monthSpending(const std::string& month,
                                                             const std::vector<LedgerTransaction>& transactions,
                                                             const LedgerProfitLoss::PairedPayments& paired);
    // The "yyyy-MM" key that many months earlier; a key that is not two numbers comes back as it is.
    static std::string monthKey(const std::string& key, int monthsBefore);
};

} // namespace qor
