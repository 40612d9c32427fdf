/*
 * Turns custom report settings into JSON text and back. Writing goes through toJson to a compact
 * dump; reading parses the text, checks that the required members are there and then converts each
 * raw text to its case, so a caller gets whole settings or none. The readers find a case by
 * comparing with what rawValue writes, so both directions share the same two tables, and changing
 * a text there makes settings saved with the old one unreadable.
 */
#include "ledgerreports/LedgerReportChoices.h"

#include <array>

namespace qor {

namespace {

using Rows = LedgerReportChoices::Rows;
using Columns = LedgerReportChoices::Columns;

// Indexed by the enum's numeric value, so the texts must stand in the order in which Rows declares
// its cases.
constexpr std::array<const char*, 3> rowTexts = {"Accounts", "Categories", "Payees"};
constexpr std::array<const char*, 5> columnTexts = {"Month", "Quarter", "Year", "Class", "Total"};

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A member of another kind, such as a number or null, counts the same as a missing one.
std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

} // namespace

std::string rawValue(LedgerReportChoices::Rows rows) { return rowTexts[static_cast<std::size_t>(rows)]; }

std::string rawValue(LedgerReportChoices::Columns columns) { return columnTexts[static_cast<std::size_t>(columns)]; }

std::optional<LedgerReportChoices::Rows> reportRowKind(std::string_view raw) {
    for (Rows rows : allReportRows)
        if (rawValue(rows) == raw) return rows;
    return std::nullopt;
}

std::optional<LedgerReportChoices::Columns> reportColumnKind(std::string_view raw) {
    for (Columns columns : allReportColumns)
        if (rawValue(columns) == raw) return columns;
    return std::nullopt;
}

nlohmann::ordered_json toJson(const LedgerReportChoices& spec) {
    nlohmann::ordered_json types = nlohmann::ordered_json::array();
    // A set iterates in sorted order, so equal settings give equal text however the types were
    // inserted.
    for (AccountType type : spec.types) types.push_back(rawValue(type));
    nlohmann::ordered_json json = {{"rows", rawValue(spec.rows)},
                                   {"types", std::move(types)},
                                   {"columns", rawValue(spec.columns)},
                                   {"start", spec.start},
                                   {"end", spec.end}};
    if (spec.range) json["range"] = *spec.range;
    return json;
}

std::string reportSpecText(const LedgerReportChoices& spec) { return toJson(spec).dump(); }

std::optional<LedgerReportChoices> reportSpecFromText(std::string_view text) {
    // With exceptions turned off, bad text parses to a discarded value, which is no object and so
    // fails the next check.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const std::optional<std::string> rows = textMember(json, "rows");
    const std::optional<std::string> columns = textMember(json, "columns");
    std::optional<std::string> start = textMember(json, "start");
    std::optional<std::string> end = textMember(json, "end");
    const nlohmann::json* types = member(json, "types");
    if (!rows || !columns || !start || !end || !types || !types->is_array()) return std::nullopt;

    LedgerReportChoices spec;
    const std::optional<Rows> rowKind = reportRowKind(*rows);
    const std::optional<Columns> columnKind = reportColumnKind(*columns);
    if (!rowKind || !columnKind) return std::nullopt;
    spec.rows = *rowKind;
    spec.columns = *columnKind;
    // The defaults, revenue and expense, would otherwise join whatever the text lists; an empty
    // array leaves no types.
    spec.types.clear();
    for (const nlohmann::json& element : *types) {
        if (!element.is_string()) return std::nullopt;
        const std::optional<AccountType> type = accountType(element.get<std::string>());
        if (!type) return std::nullopt;
        spec.types.insert(*type);
    }
    spec.start = std::move(*start);
    spec.end = std::move(*end);
    // A null range reads as no range, but one of any other kind than text rejects the whole
    // settings.
    if (const nlohmann::json* range = member(json, "range"); range && !range->is_null()) {
        if (!range->is_string()) return std::nullopt;
        spec.range = range->get<std::string>();
    }
    return spec;
}

std::string damagedReportNote(std::string_view name) {
    return "\u201c" + std::string(name) + "\u201d can't be opened; its saved settings are damaged.";
}

} // namespace qor
