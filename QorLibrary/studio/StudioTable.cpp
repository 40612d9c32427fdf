/*
 * Turns the model's JSON replies into table records and cuts source text into pieces for the
 * requests. A plan passes through tableSchemaFromJson and cleanedColumns, whose distinct names
 * then serve as keys in rowsSchema and parseRows, so both need the same list. Text passes through
 * splitIntoPieces, which relies on splitToFit and, through it, halveAtLineBreak. Nothing here
 * keeps state between calls, and text lengths are counted in Unicode code points rather than
 * bytes.
 */
#include "studio/StudioTable.h"

#include "cards/CardCSV.h"
#include "base/Regex.h"

#include <set>

namespace qor {

TableSchema tableSchemaFromJson(const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text);
    TableSchema schema;
    schema.rowEntity = json.at("row_entity").get<std::string>();
    for (const nlohmann::json& column : json.at("columns"))
        schema.columns.push_back({column.at("name").get<std::string>(), column.at("description").get<std::string>()});
    // planSchema does not ask the model for a request, so a reply in its shape leaves this unset;
    // null is read like a missing key.
    if (json.contains("request") && !json.at("request").is_null())
        schema.request = json.at("request").get<std::string>();
    return schema;
}

std::string TableData::csvText() const {
    std::string text;
    auto line = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "," : "") + CardCSV::cell(cells[i]);
        text += "\r\n";
    };
    line(columns);
    for (const auto& row : rows) line(row);
    return text;
}

nlohmann::ordered_json toJson(const TableData& table) { return {{"columns", table.columns}, {"rows", table.rows}}; }

TableData tableDataFromJson(const nlohmann::json& json) {
    return {json.at("columns").get<std::vector<std::string>>(),
            json.at("rows").get<std::vector<std::vector<std::string>>>()};
}

namespace StudioTable {

// The keys are the ones tableSchemaFromJson reads, so a rename has to be made in both.
const char* const planSchema =
    "{\"type\":\"object\",\"properties\":{\n  \"row_entity\":{\"type\":\"string\"},\n  "
    "\"columns\":{\"type\":\"array\",\"minItems\":1,\"maxItems\":8,\"items\":{\"type\":\"object\",\n    "
    "\"properties\":{\"name\":{\"type\":\"string\"},\"description\":{\"type\":\"string\"}},\n    "
    "\"required\":[\"name\",\"description\"]}}},\n \"required\":[\"row_entity\",\"columns\"]}";

namespace {

std::size_t characters(const std::string& text) { return static_cast<std::size_t>(u16(text).countChar32()); }

} // namespace

std::vector<std::string> halveAtLineBreak(const std::string& text) {
    const UText16 t = u16(text);
    const int32_t count = t.countChar32();
    // moveIndex32 steps over whole code points, so a cut at the middle cannot split a surrogate
    // pair.
    const int32_t middle = t.moveIndex32(0, count / 2);
    // Searches forward from the middle, then back, and cuts at the middle itself when there is no
    // line break. "aa\nbb\ncc" has 8 characters, so the middle is 4, the next break is at 5 and
    // the halves are "aa\nbb" and "cc".
    int32_t cut = t.indexOf(u'\n', middle);
    if (cut < 0) cut = middle > 0 ? t.lastIndexOf(u'\n', 0, middle) : -1;
    if (cut < 0) cut = middle;
    std::vector<std::string> halves;
    const std::string first = utf8(slice(t, 0, cut));
    // Line breaks at the cut are dropped, so a text whose one break is its last character gives a
    // single half.
    int32_t rest = cut;
    while (rest < t.length() && t.charAt(rest) == u'\n') ++rest;
    const std::string second = utf8(slice(t, rest));
    if (!first.empty()) halves.push_back(first);
    if (!second.empty()) halves.push_back(second);
    return halves;
}

std::vector<std::string> splitToFit(const std::string& text, std::size_t maxCharacters) {
    if (characters(text) <= maxCharacters) return {text};
    std::vector<std::string> parts;
    const std::vector<std::string> halves = halveAtLineBreak(text);
    // A text that cannot be cut further stays as it is rather than halving forever.
    if (halves.size() < 2) return halves;
    for (const std::string& half : halves)
        for (std::string& part : splitToFit(half, maxCharacters)) parts.push_back(std::move(part));
    return parts;
}

std::vector<std::string> splitIntoPieces(const std::vector<std::string>& texts, std::size_t maxCharacters) {
    std::vector<std::string> pieces;
    std::string current;
    for (const std::string& text : texts)
        for (const std::string& part : splitToFit(text, maxCharacters)) {
            // The 2 stands for the blank line that joins parts. With a limit of 10, two parts of 4
            // share a piece (4 + 4 + 2 = 10), and a third of 2 starts the next.
            if (!current.empty() && characters(current) + characters(part) + 2 > maxCharacters)
                pieces.push_back(std::exchange(current, {}));
            current += (current.empty() ? "" : "\n\n") + part;
        }
    if (!current.empty()) pieces.push_back(current);
    return pieces;
}

std::string rowsSchema(const std::vector<std::string>& columns) {
    std::vector<std::string> names;
    for (const std::string& column : columns) {
        try {
            // dump quotes and escapes the name but throws on invalid UTF-8; the fallback keeps one
            // entry per column.
            names.push_back(nlohmann::json(column).dump());
        } catch (const nlohmann::json::exception&) {
            names.push_back("\"\"");
        }
    }
    std::string properties, required;
    for (std::size_t i = 0; i < names.size(); ++i) {
        properties += (i ? "," : "") + names[i] + ":{\"type\":\"string\"}";
        required += (i ? "," : "") + names[i];
    }
    return "{\"type\":\"object\",\"properties\":{\"rows\":{\"type\":\"array\",\"items\":{\"type\":\"object\",\n  "
           "\"properties\":{" +
           properties + "},\"required\":[" + required +
           "],\n  \"additionalProperties\":false}}},\"required\":[\"rows\"]}";
}

namespace {

std::optional<std::vector<std::vector<std::string>>> decodedRows(const std::string& text,
                                                                 const std::vector<std::string>& columns) {
    // With exceptions off, unreadable text gives a discarded value, which is not an object and so
    // ends in nullopt.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("rows") || !json.at("rows").is_array()) return std::nullopt;
    std::vector<std::vector<std::string>> rows;
    for (const nlohmann::json& object : json.at("rows")) {
        if (!object.is_object()) return std::nullopt;
        std::vector<std::string> row;
        for (const std::string& column : columns) {
            const auto cell = object.find(column);
            // A missing cell becomes empty text, which keeps the row as long as columns; a number
            // or null rejects the whole reply.
            if (cell != object.end() && !cell->is_string()) return std::nullopt;
            row.push_back(cell == object.end() ? "" : cell->get<std::string>());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::vector<std::vector<std::string>> parseRows(const std::string& text, const std::vector<std::string>& columns,
                                                bool truncated) {
    if (auto rows = decodedRows(text, columns)) return *rows;
    // A reply cut off at {"rows":[{"A":"1"},{"A":"2 is shortened to its last closing brace, and
    // adding ]} gives {"rows":[{"A":"1"}]}, which reads as one row.
    const std::size_t last = text.rfind('}');
    if (!truncated || last == std::string::npos) return {};
    return decodedRows(text.substr(0, last + 1) + "]}", columns).value_or(std::vector<std::vector<std::string>>{});
}

std::vector<TableSchema::Column> cleanedColumns(const std::vector<TableSchema::Column>& columns) {
    // Reserved because the finished table gets a "Source" column of its own.
    std::set<std::string> used{"source"};
    std::vector<TableSchema::Column> kept;
    for (const TableSchema::Column& column : columns) {
        const std::string name = utf8(trimmed(u16(column.name)));
        if (name.empty()) continue;
        std::string chosen = name;
        // Names are compared in lower case but keep their spelling. After "A 2" and "A", another
        // "A" finds "A 2" taken and becomes "A 3".
        for (int n = 2; used.count(lowered(chosen)); ++n) chosen = name + " " + std::to_string(n);
        used.insert(lowered(chosen));
        kept.push_back({chosen, column.description});
    }
    return kept;
}

} // namespace StudioTable

} // namespace qor
