#pragma once

// Which columns of a bank or card CSV file hold which values; columns count from 0.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qor {

struct BankCSVMapping {
    std::int64_t date = 0;
    std::int64_t description = 0;
    std::optional<std::int64_t> amount;
    std::optional<std::int64_t> debit;
    std::optional<std::int64_t> credit;
    std::optional<std::int64_t> currency;
    std::optional<std::int64_t> direction;
    bool hasHeader = true;
    std::optional<std::int64_t> headerRow; // none: the first row
    bool chargesPositive = false;
    bool dayFirst = false;

    // The trimmed cells of the file's header row; none when the mapping has none or the row is missing.
    std::optional<std::vector<std::string>> headerRowIn(const std::string& csv) const;
    bool operator==(const BankCSVMapping&) const = default;
};

nlohmann::ordered_json toJson(const BankCSVMapping& mapping);
// Throws nlohmann::json::exception when a required member is missing or of the wrong type.
BankCSVMapping bankCSVMappingFromJson(const nlohmann::json& json);

namespace BankCSV {
// The rows of cells of a CSV text, walked by user-perceived characters, the delimiter being ";" when
// its first line has more semicolons than commas, else ",".
std::vector<std::vector<std::string>> rows(const std::string& text);
// Spaces and tabs (every Unicode space separator) trimmed from both ends of a cell.
std::string trimmed(const std::string& cell);
} // namespace BankCSV

} // namespace qor
