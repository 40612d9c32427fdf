#pragma once

// The cash flow statement of a period by the indirect method, and the inputs of the financial
// ratios at a day, computed from the journal.

#include "books/LedgerAccount.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct CashFlowLine {
    LedgerAccount account;
    std::int64_t cents = 0; // credit minus debit: positive when cash came in through the account
    bool operator==(const CashFlowLine&) const = default;
};

struct CashFlowStatement {
    std::string from;
    std::string to;
    std::int64_t netIncome = 0;
    std::map<CashFlowSection, std::vector<CashFlowLine>> lines; // only sections with lines
    std::int64_t beginningCash = 0;
    std::int64_t endingCash = 0;
    bool operator==(const CashFlowStatement&) const = default;

    // The section's lines, with the net income in operating; throws AmountTooLarge on overflow.
    std::int64_t total(CashFlowSection section) const;
    std::int64_t netChange() const;
};

struct FinancialRatios {
    std::string asOf;
    std::int64_t currentAssets = 0;
    std::int64_t quickAssets = 0;
    std::int64_t currentLiabilities = 0;
    std::int64_t totalLiabilities = 0;
    std::int64_t totalEquity = 0;
    std::int64_t revenue = 0; // year to date
    std::int64_t grossProfit = 0;
    std::int64_t netIncome = 0;
    bool operator==(const FinancialRatios&) const = default;

    // Each absent when its divisor is 0.
    std::optional<double> currentRatio() const;
    std::optional<double> quickRatio() const;
    std::optional<double> debtToEquity() const;
    std::optional<double> grossMargin() const;
    std::optional<double> netMargin() const;
};

} // namespace qor
