/*
 * Splits the text of a bank's CSV export into rows of cells, picks out the header row a mapping
 * points to, and turns mappings into JSON and back. The text is first cut into whole characters,
 * the first line decides the separator, and one pass with a quote flag then builds the cells.
 * Header lookup uses the same splitting, so its row number counts blank lines too, each being a
 * row with one empty cell. Unset columns are left out of the JSON and read back as unset.
 */
#include "BankCSVMapping.h"

#include <algorithm>
#include <string_view>

namespace qor {

namespace {

// One character of the text: its bytes, CR LF counting as one line break.
struct Character {
    // A view into the text being split, so it is valid only as long as that text is.
    std::string_view bytes;
    bool lineBreak = false;
};

// Tells from the first byte how long a UTF-8 character is: 0xE2 gives 3. A stray continuation byte
// such as 0x85 counts as 1, so the caller still moves on.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::vector<Character> characters(std::string_view text) {
    static const std::string_view breaks[] = {"\n", "\v", "\f", "\r", "\u0085", "\u2028", "\u2029"};
    std::vector<Character> list;
    for (std::size_t at = 0; at < text.size();) {
        // A character cut off by the end of the text is shortened to the bytes that are left.
        std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
        // Taken as two characters, CR LF would end two rows and put an empty one after each line.
        if (text.compare(at, 2, "\r\n") == 0) length = 2;
        const std::string_view bytes = text.substr(at, length);
        const bool lineBreak =
            bytes == "\r\n" || std::find(std::begin(breaks), std::end(breaks), bytes) != std::end(breaks);
        list.push_back({bytes, lineBreak});
        at += length;
    }
    return list;
}

// Counts on the first line only, and a tie goes to the comma. "Date;Text;Amount" has 0 commas and
// 2 semicolons, so the semicolon wins; a single column gives 0 and 0, so the comma.
std::string_view delimiter(const std::vector<Character>& text) {
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    for (const Character& c : text) {
        if (c.lineBreak) break;
        commas += c.bytes == ",";
        semicolons += c.bytes == ";";
    }
    return commas < semicolons ? ";" : ",";
}

std::string trimmed(const std::string& cell) {
    const std::size_t first = cell.find_first_not_of(" \t");
    // A cell of nothing but blanks has no first position, and substr would throw on npos.
    if (first == std::string::npos) return "";
    return cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
}

std::int64_t integerMember(const nlohmann::json& json, const char* key) {
    const nlohmann::json& value = json.at(key);
    // get would quietly cut 2.7 down to 2, so anything but a whole number is refused. The error is
    // the library's own kind, and a missing key throws from at.
    if (!value.is_number_integer())
        throw nlohmann::json::type_error::create(302, std::string(key) + " is no integer", &value);
    return value.get<std::int64_t>();
}

bool flagMember(const nlohmann::json& json, const char* key) {
    const nlohmann::json& value = json.at(key);
    if (!value.is_boolean()) throw nlohmann::json::type_error::create(302, std::string(key) + " is no flag", &value);
    return value.get<bool>();
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& json, const char* key) {
    const auto found = json.find(key);
    // Only a missing key or null means unset; a value of the wrong type still throws.
    if (found == json.end() || found->is_null()) return std::nullopt;
    return integerMember(json, key);
}

} // namespace

std::vector<std::vector<std::string>> BankCSV::rows(const std::string& source) {
    std::string_view text = source;
    // The byte order mark takes three bytes in UTF-8. Left in, it would stick to the first cell
    // and keep a quote there from opening a quoted cell.
    if (text.starts_with("\uFEFF")) text.remove_prefix(3);
    const std::vector<Character> list = characters(text);
    const std::string_view separator = delimiter(list);
    std::vector<std::vector<std::string>> result;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Character& c = list[i];
        // Must be tested before the single quote below, which would close the cell. Inside quotes
        // two quotes stand for one: "a ""b""" is read as a "b".
        if (quoted && c.bytes == "\"" && i + 1 < list.size() && list[i + 1].bytes == "\"") {
            cell += '"';
            ++i;
        } else if (c.bytes == "\"" && (quoted || cell.empty())) {
            // A quote opens a quoted cell only at its start; in a cell like 5" pipe it falls
            // through and is kept as text.
            quoted = !quoted;
        } else if (quoted) {
            // Separators and line breaks inside quotes belong to the cell.
            cell += c.bytes;
        } else if (c.bytes == separator) {
            row.push_back(std::move(cell));
            // A moved-from string has no promised content, so it is emptied before the next cell.
            cell.clear();
        } else if (c.lineBreak) {
            row.push_back(std::move(cell));
            cell.clear();
            result.push_back(std::move(row));
            row.clear();
        } else {
            cell += c.bytes;
        }
    }
    // Adds a last line that has no line break. "a," still gives two cells because the row isn't
    // empty, while text ending in a break gets no extra row.
    if (!cell.empty() || !row.empty()) {
        row.push_back(std::move(cell));
        result.push_back(std::move(row));
    }
    return result;
}

std::optional<std::vector<std::string>> BankCSVMapping::headerRowIn(const std::string& csv) const {
    if (!hasHeader) return std::nullopt;
    const auto rows = BankCSV::rows(csv);
    // Rows count from 0, and a mapping that names no header row means the first.
    const std::int64_t position = headerRow.value_or(0);
    if (position < 0 || position >= static_cast<std::int64_t>(rows.size())) return std::nullopt;
    std::vector<std::string> cells;
    for (const std::string& cell : rows[static_cast<std::size_t>(position)]) cells.push_back(trimmed(cell));
    return cells;
}

// The ordered type keeps the keys in the order they are added here.
nlohmann::ordered_json toJson(const BankCSVMapping& mapping) {
    nlohmann::ordered_json json = {{"date", mapping.date}, {"description", mapping.description}};
    const auto optional = [&](const char* key, const std::optional<std::int64_t>& value) {
        if (value) json[key] = *value;
    };
    optional("amount", mapping.amount);
    optional("debit", mapping.debit);
    optional("credit", mapping.credit);
    optional("currency", mapping.currency);
    optional("direction", mapping.direction);
    json["hasHeader"] = mapping.hasHeader;
    optional("headerRow", mapping.headerRow);
    json["chargesPositive"] = mapping.chargesPositive;
    json["dayFirst"] = mapping.dayFirst;
    return json;
}

// The date and description columns and the three flags must be present; the rest may be missing.
BankCSVMapping bankCSVMappingFromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw nlohmann::json::type_error::create(302, "the mapping is no object", &json);
    BankCSVMapping mapping;
    mapping.date = integerMember(json, "date");
    mapping.description = integerMember(json, "description");
    mapping.amount = optionalInteger(json, "amount");
    mapping.debit = optionalInteger(json, "debit");
    mapping.credit = optionalInteger(json, "credit");
    mapping.currency = optionalInteger(json, "currency");
    mapping.direction = optionalInteger(json, "direction");
    mapping.hasHeader = flagMember(json, "hasHeader");
    mapping.headerRow = optionalInteger(json, "headerRow");
    mapping.chargesPositive = flagMember(json, "chargesPositive");
    mapping.dayFirst = flagMember(json, "dayFirst");
    return mapping;
}

} // namespace qor
