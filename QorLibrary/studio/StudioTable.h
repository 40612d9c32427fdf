#pragma once

// The records of a studio table: the model's plan of rows and columns, the finished table with its
// JSON and CSV forms, and the text splitting and row parsing that filling it needs.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct TableSchema {
    struct Column {
        std::string name;
        std::string description;
        bool operator==(const Column&) const = default;
    };
    std::string rowEntity;
    std::vector<Column> columns;
    std::optional<std::string> request;
    bool operator==(const TableSchema&) const = default;
};

// Throws nlohmann::json::exception when the text is not such a plan.
TableSchema tableSchemaFromJson(const std::string& text);

struct TableData {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    bool operator==(const TableData&) const = default;

    // Header and rows, formula-like cells guarded, CRLF after every line.
    std::string csvText() const;
};

nlohmann::ordered_json toJson(const TableData& table);
TableData tableDataFromJson(const nlohmann::json& json);

namespace StudioTable {

inline constexpr std::size_t pieceCharacters = 8000;
extern const char* const planSchema;

// Texts packed into pieces of at most maxCharacters, longer texts halved at line breaks first.
std::vector<std::string> splitIntoPieces(const std::vector<std::string>& texts, std::size_t maxCharacters);
std::vector<std::string> splitToFit(const std::string& text, std::size_t maxCharacters);
// One or two halves, cut at a line break near the middle.
std::vector<std::string> halveAtLineBreak(const std::string& text);
std::string rowsSchema(const std::vector<std::string>& columns);
// The rows of a reply, one cell per column; a reply cut at the token limit is closed after its
// last whole row. No rows for a reply that does not read.
std::vector<std::vector<std::string>> parseRows(const std::string& text, const std::vector<std::string>& columns,
                                                bool truncated);
// Blank names dropped, repeats and "Source" numbered ("Source 2", "due date 2").
std::vector<TableSchema::Column> cleanedColumns(const std::vector<TableSchema::Column>& columns);

} // namespace StudioTable

} // namespace qor
