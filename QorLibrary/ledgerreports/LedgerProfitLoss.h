#pragma once

// The profit and loss of the register's categorised transactions over a span of days: one revenue
// and one expense line per category name, each keeping the transactions it sums.

#include "ledger/LedgerTransaction.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qor {

struct LedgerProfitLoss {
    struct Line {
        std::string name; // the category's name as written, or "Uncategorized"
        std::int64_t cents = 0;
        std::vector<LedgerTransaction> transactions; // in the order they were added
        // Made by placed(): where its rows stand in the caller's rows, in order, in place of copies.
        std::vector<std::uint32_t> places = {};
        bool operator==(const Line&) const = default;
    };

    // Ids of uncategorised payment credits that meet a payment of the same amount from another account.
    using PairedPayments = std::unordered_set<std::string>;

    std::vector<Line> revenue;
    std::vector<Line> expenses;

    LedgerProfitLoss() = default;
    // The transactions whose report day (paid date, else date) lies from..to, both included, as
    // "yyyy-MM-dd" texts. Throws "The amounts are too large." when a line's sum leaves 64 bits.
    LedgerProfitLoss(const std::vector<LedgerTransaction>& transactions, std::string_view from, std::string_view to);
    // The same with the paired card payments computed once by a caller that makes many statements.
    LedgerProfitLoss(const std::vector<LedgerTransaction>& transactions, std::string_view from, std::string_view to,
                     const PairedPayments& paired);

    // Only the sums: lines that keep no transactions, for callers that need no more. The second form
    // sums some of the rows without copying them.
    static LedgerProfitLoss sums(const std::vector<LedgerTransaction>& transactions, std::string_view from,
                                 std::string_view to, const PairedPayments& paired);
    static LedgerProfitLoss sums(const std::vector<const LedgerTransaction*>& transactions, std::string_view from,
                                 std::string_view to, const PairedPayments& paired);

    // The sums of several groups of the rows in one walk over them in their order, which also finds
    // the paired card payments: groupOf(row, its report day) numbers from 0 up the group of each
    // row whose day, empty when it has none, lies in the period. Each is what sums() makes of its
    // group's rows alone (an undated row adds nothing); a number no row has gets an empty statement.
    using GroupOf = std::function<std::size_t(const LedgerTransaction&, const std::string&)>;
    static std::vector<LedgerProfitLoss> sumsOfGroups(const std::vector<LedgerTransaction>& transactions,
                                                      std::string_view from, std::string_view to,
                                                      const GroupOf& groupOf);

    // The sums, each line telling where its rows stand in transactions rather than copying them: a
    // year of a million-row ledger would copy a third of a gigabyte.
    static LedgerProfitLoss placed(const std::vector<LedgerTransaction>& transactions, std::string_view from,
                                   std::string_view to, const PairedPayments& paired);

    // Each line's rows by line name, pointing into transactions in their order there: for callers
    // that read them only while transactions lives.
    struct LineRows {
        std::unordered_map<std::string, std::vector<const LedgerTransaction*>> revenue;
        std::unordered_map<std::string, std::vector<const LedgerTransaction*>> expenses;
    };
    static LineRows rowsOfLines(const std::vector<LedgerTransaction>& transactions, std::string_view from,
                                std::string_view to, const PairedPayments& paired);
    static LineRows rowsOfLines(const std::vector<const LedgerTransaction*>& transactions, std::string_view from,
                                std::string_view to, const PairedPayments& paired);

    static PairedPayments pairedCardPayments(const std::vector<LedgerTransaction>& transactions);

    // The totals throw "The amounts are too large." rather than wrap.
    std::int64_t revenueCents() const;
    std::int64_t expenseCents() const;
    std::int64_t netIncome() const;

    // Section, name and plain amount in the home currency; the totals and net income included.
    std::vector<std::vector<std::string>> csvRows() const;

    bool operator==(const LedgerProfitLoss&) const = default;
};

// Its paid date when it has one, else its date; null without either.
const std::string* ledgerReportDay(const LedgerTransaction& transaction);

} // namespace qor
