/*
 * Writes a column mapping as JSON and reads it back, and picks a mapping's header cells out of a
 * CSV text. The writer leaves out optional members that are unset and most flags that are false;
 * the reader takes a missing or null one as unset, so the two must be changed together. The date
 * and description columns, hasHeader, chargesPositive and dayFirst are written every time and
 * required when read. The small readers at the top check a member's type before converting it and
 * throw the JSON library's own exceptions, which reach the caller.
 */
#include "bank/BankCSVMapping.h"
#include "bank/BankCSV.h"

namespace qor {

namespace {

// A missing key throws from at(), so this serves as the reader of required members; the optional
// readers call it only once they know the key is there.
std::int64_t integerMember(const nlohmann::json& json, const char* key) {
    const nlohmann::json& value = json.at(key);
    // Checked first because get would quietly cut a fraction off: 2.5 would become column 2.
    if (!value.is_number_integer())
        throw nlohmann::json::type_error::create(302, std::string(key) + " is no integer", &value);
    return value.get<std::int64_t>();
}

// Null and numbers are refused too: 1 does not pass for true.
bool flagMember(const nlohmann::json& json, const char* key) {
    const nlohmann::json& value = json.at(key);
    if (!value.is_boolean()) throw nlohmann::json::type_error::create(302, std::string(key) + " is no flag", &value);
    return value.get<bool>();
}

// An empty string in the JSON stays a set value, distinct from none.
std::optional<std::string> optionalText(const nlohmann::json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw nlohmann::json::type_error::create(302, std::string(key) + " is no text", &*found);
    return found->get<std::string>();
}

// A flag written only when set: missing or null reads as unset.
bool optionalFlag(const nlohmann::json& json, const char* key) {
    // Null has to be ruled out before flagMember, which throws on it.
    const auto found = json.find(key);
    return found != json.end() && !found->is_null() && flagMember(json, key);
}

// Unlike optionalFlag, keeps a stored false apart from a missing member.
std::optional<bool> optionalBool(const nlohmann::json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return std::nullopt;
    return flagMember(json, key);
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return std::nullopt;
    return integerMember(json, key);
}

} // namespace

std::optional<std::vector<std::string>> BankCSVMapping::headerRowIn(const std::string& csv) const {
    if (!hasHeader) return std::nullopt;
    std::vector<std::vector<std::string>> rows;
    try {
        // The whole text is split, so a row that is too wide anywhere in it, even far below the
        // header, leaves no header cells.
        rows = BankCSV::rows(csv, BankCSV::delimiter(csv, *this));
    } catch (const BankCSV::SplitRefused&) {
        // Catches both RowTooWide and FileTooLong, which derive from SplitRefused.
        return std::nullopt;
    }
    const std::int64_t position = headerRow.value_or(0);
    // Rows count from 0, so a headerRow of 2 needs at least three rows. The negative test must
    // precede the cast below, where -1 would turn into a huge index.
    if (position < 0 || position >= static_cast<std::int64_t>(rows.size())) return std::nullopt;
    std::vector<std::string> cells;
    for (const std::string& cell : rows[static_cast<std::size_t>(position)]) cells.push_back(BankCSV::trimmed(cell));
    return cells;
}

nlohmann::ordered_json toJson(const BankCSVMapping& mapping) {
    nlohmann::ordered_json json = {{"date", mapping.date}, {"description", mapping.description}};
    const auto optional = [&](const char* key, const std::optional<std::int64_t>& value) {
        // Tests whether a value is present, not what it is, so column 0 is written.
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
    // Written only when set, so that a mapping without them reads as before.
    if (mapping.delimiter) json["delimiter"] = *mapping.delimiter;
    if (mapping.datePattern) json["datePattern"] = *mapping.datePattern;
    if (mapping.datePatternTyped) json["datePatternTyped"] = true;
    if (mapping.dayOrderKnown) json["dayOrderKnown"] = true;
    optional("balance", mapping.balance);
    optional("status", mapping.status);
    optional("recordType", mapping.recordType);
    optional("lineRecordType", mapping.lineRecordType);
    if (mapping.recordTypeChosen) json["recordTypeChosen"] = true;
    if (mapping.amountsInMinorUnits) json["amountsInMinorUnits"] = true;
    if (mapping.encoding) json["encoding"] = *mapping.encoding;
    if (mapping.debitValue) json["debitValue"] = *mapping.debitValue;
    if (mapping.creditValue) json["creditValue"] = *mapping.creditValue;
    optional("fee", mapping.fee);
    if (mapping.feeTakenOff) json["feeTakenOff"] = true;
    // A set false is written as well, since it says something other than none.
    if (mapping.newestFirst) json["newestFirst"] = *mapping.newestFirst;
    return json;
}

// Checks types but not ranges: a headerRow of -1 is read as it stands, and headerRowIn then
// returns none. The first bad member throws, so no half-read mapping is returned.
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
    mapping.delimiter = optionalText(json, "delimiter");
    mapping.datePattern = optionalText(json, "datePattern");
    mapping.balance = optionalInteger(json, "balance");
    mapping.status = optionalInteger(json, "status");
    mapping.recordType = optionalInteger(json, "recordType");
    mapping.lineRecordType = optionalInteger(json, "lineRecordType");
    mapping.recordTypeChosen = optionalFlag(json, "recordTypeChosen");
    mapping.amountsInMinorUnits = optionalFlag(json, "amountsInMinorUnits");
    mapping.encoding = optionalText(json, "encoding");
    mapping.debitValue = optionalText(json, "debitValue");
    mapping.creditValue = optionalText(json, "creditValue");
    mapping.datePatternTyped = optionalFlag(json, "datePatternTyped");
    mapping.dayOrderKnown = optionalFlag(json, "dayOrderKnown");
    mapping.fee = optionalInteger(json, "fee");
    mapping.feeTakenOff = optionalFlag(json, "feeTakenOff");
    mapping.newestFirst = optionalBool(json, "newestFirst");
    return mapping;
}

} // namespace qor
