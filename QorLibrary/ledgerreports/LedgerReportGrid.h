#pragma once

// The computed table of a custom report: one row per account, category line or payee, one column
// per month, quarter, year or class, or a single total, and an amount in minor units of the home
// currency in every cell. Computed afresh from data the caller loaded and report settings whose
// start and end hold day texts; every day text is compared as plain text.

#include "books/BookRecords.h"
#include "books/JournalEntry.h"
#include "books/LedgerAccount.h"
#include "ledger/LedgerTransaction.h"
#include "ledgerreports/LedgerReportChoices.h"
#include "money/EventState.h"
#include "people/EntityName.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct LedgerReportGrid {
    struct Row {
        std::string label;
        std::vector<std::int64_t> cents; // one per column, in column order
        bool operator==(const Row&) const = default;
    };

    std::vector<std::string> columns; // with two or more, the last is "Total"
    std::vector<Row> rows;
    std::string heading;
    bool showsTotal = false;
    bool operator==(const LedgerReportGrid&) const = default;

    // Each builder throws "The amounts are too large." rather than wrap a sum.
    static LedgerReportGrid forAccounts(const LedgerReportChoices& spec, const std::vector<JournalEntry>& entries,
                                        const std::vector<LedgerAccount>& accounts);
    static LedgerReportGrid forCategories(const LedgerReportChoices& spec,
                                          const std::vector<LedgerTransaction>& transactions,
                                          const std::vector<LedgerClass>& classes);
    // With paidBills, money paid only: a bill counts once a line paid it or it was marked paid (its
    // document is in paidBills), never while it is still owed.
    static LedgerReportGrid forPayees(const LedgerReportChoices& spec,
                                      const std::vector<LedgerTransaction>& transactions,
                                      const EntityResolver& resolver,
                                      const std::set<std::int64_t>* paidBills = nullptr);
    // The documents whose bills were marked paid, from the due events' states.
    static std::set<std::int64_t> paidBillDocuments(const std::map<EventKey, EventState>& states);

    // The sum of every column over the rows; throws "The amounts are too large." on overflow.
    std::vector<std::int64_t> columnTotals() const;
    // Each row's label and plain amounts in the home currency, then "Total" and the column totals
    // when showsTotal is set. The header row (heading and columns) is the caller's.
    std::vector<std::vector<std::string>> csvRows() const;
    // "Total" appended, with each row's sum, when there are two or more columns.
    LedgerReportGrid withTotalColumn() &&;
};

// The column of a day: "2025-03" by month, "2025 Q1" by quarter, "2025" by year, else "Total".
std::string reportColumnKey(std::string_view day, LedgerReportChoices::Columns columns);
// Year × 12 + month − 1 of a day text; none when either part is no decimal integer.
std::optional<std::int64_t> reportMonthIndex(std::string_view day);
// Every month, quarter or year from start to end once, in order; empty when a day is unreadable,
// the end lies before the start or there would be more than 120 of them.
std::vector<std::string> reportPeriodColumns(const LedgerReportChoices& spec);
// The period columns when every key seen is among them, so quiet periods keep a column; otherwise
// the keys seen in ascending order.
std::vector<std::string> reportColumns(const LedgerReportChoices& spec, const std::set<std::string>& seen);

} // namespace qor
