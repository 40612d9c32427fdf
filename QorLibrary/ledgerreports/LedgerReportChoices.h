#pragma once

// The settings of a custom report of the books: what its rows are, which account types take part,
// how the period splits into columns, and the period with the range key it came from. Only these
// settings are saved; the figures are computed again from the books whenever a report is shown.

#include <books/LedgerAccount.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qor {

struct LedgerReportChoices {
    enum class Rows { accounts, categories, payees };
    enum class Columns { month, quarter, year, classes, total };

    Rows rows = Rows::accounts;
    std::set<AccountType> types{AccountType::revenue, AccountType::expense};
    Columns columns = Columns::month;
    std::string start; // first day, "yyyy-MM-dd"
    std::string end;   // last day, "yyyy-MM-dd"
    std::optional<std::string> range;
    bool operator==(const LedgerReportChoices&) const = default;
};

inline constexpr LedgerReportChoices::Rows allReportRows[] = {
    LedgerReportChoices::Rows::accounts, LedgerReportChoices::Rows::categories, LedgerReportChoices::Rows::payees};
inline constexpr LedgerReportChoices::Columns allReportColumns[] = {
    LedgerReportChoices::Columns::month, LedgerReportChoices::Columns::quarter, LedgerReportChoices::Columns::year,
    LedgerReportChoices::Columns::classes, LedgerReportChoices::Columns::total};

// "Accounts", "Categories", "Payees".
std::string rawValue(LedgerReportChoices::Rows rows);
// "Month", "Quarter", "Year", "Class", "Total".
std::string rawValue(LedgerReportChoices::Columns columns);
// Only an exact, case-sensitive raw text makes a case.
std::optional<LedgerReportChoices::Rows> reportRowKind(std::string_view raw);
std::optional<LedgerReportChoices::Columns> reportColumnKind(std::string_view raw);

// Keys in the order rows, types, columns, start, end, range; range only when present.
nlohmann::ordered_json toJson(const LedgerReportChoices& spec);
// The compact UTF-8 text a saved report keeps of its settings in saved_reports.
std::string reportSpecText(const LedgerReportChoices& spec);
// Keys in any order, unknown keys ignored, repeated types collapsed; none for anything else that
// is not whole report settings (not JSON, a missing key, a wrong kind, a raw text naming no case).
std::optional<LedgerReportChoices> reportSpecFromText(std::string_view text);

// The note shown when a saved report's settings no longer read: “name” can't be opened; its saved
// settings are damaged.
std::string damagedReportNote(std::string_view name);

} // namespace qor
