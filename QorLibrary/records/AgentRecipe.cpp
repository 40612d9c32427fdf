/*
 * Turns an AgentRecipe into JSON text and back, and checks a CSV's header row against the one a
 * recipe holds. Reading parses the text and hands it to recipeFrom, whose helpers throw nlohmann
 * exceptions on a missing key or wrong type; recipeFromJSON turns these into nullopt, so a caller
 * never gets a half-filled recipe. The keys written by recipeJSON must stay those recipeFrom
 * reads.
 */
#include "records/AgentRecipe.h"

#include "base/TextOrder.h"

namespace qor {

namespace {

using Json = nlohmann::json;

// The returned reference points into json, so it must not outlive it. A missing key throws from
// at().
const Json& member(const Json& json, const char* key, Json::value_t type) {
    const Json& value = json.at(key);
    // The parser stores a non-negative number as number_unsigned, so an account of 7 would fail a
    // plain type comparison; is_number_integer() accepts both signed and unsigned.
    const bool fits = value.type() == type || (type == Json::value_t::number_integer && value.is_number_integer());
    if (!fits) throw Json::type_error::create(302, std::string(key) + " has the wrong type", &value);
    return value;
}

std::string text(const Json& json, const char* key) {
    return member(json, key, Json::value_t::string).get<std::string>();
}

// One entry that is no string fails the whole list; an empty array gives an empty list.
std::vector<std::string> texts(const Json& array) {
    std::vector<std::string> list;
    for (const Json& entry : array) {
        if (!entry.is_string()) throw Json::type_error::create(302, "a list entry is no text", &entry);
        list.push_back(entry.get<std::string>());
    }
    return list;
}

// An absent key and an explicit null both give nullptr.
const Json* optionalMember(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return nullptr;
    return &*found;
}

AgentRecipe::CSVImport csvImportFrom(const Json& json) {
    if (!json.is_object()) throw Json::type_error::create(302, "csvImport is no object", &json);
    AgentRecipe::CSVImport csv;
    csv.account = member(json, "account", Json::value_t::number_integer).get<std::int64_t>();
    csv.mapping = bankCSVMappingFromJson(json.at("mapping"));
    if (const Json* header = optionalMember(json, "header")) {
        if (!header->is_array()) throw Json::type_error::create(302, "header is no list", header);
        csv.header = texts(*header);
    }
    return csv;
}

AgentRecipe recipeFrom(const Json& json) {
    if (!json.is_object()) throw Json::type_error::create(302, "the recipe is no object", &json);
    AgentRecipe recipe;
    recipe.host = text(json, "host");
    recipe.start = text(json, "start");
    for (const Json& step : member(json, "steps", Json::value_t::array)) {
        if (!step.is_object()) throw Json::type_error::create(302, "a step is no object", &step);
        recipe.steps.push_back({text(step, "css"), text(step, "tag"), text(step, "label")});
    }
    recipe.hosts = texts(member(json, "hosts", Json::value_t::array));
    if (const Json* csv = optionalMember(json, "csvImport")) recipe.csvImport = csvImportFrom(*csv);
    return recipe;
}

} // namespace

// ordered_json keeps the keys in the order they are set here, where plain json would sort them.
std::string recipeJSON(const AgentRecipe& recipe) {
    nlohmann::ordered_json json = {{"host", recipe.host}, {"start", recipe.start}};
    // Starting from array() makes a recipe without steps write [], not null, which the reader
    // would refuse.
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const AgentRecipe::Target& step : recipe.steps)
        steps.push_back({{"css", step.css}, {"tag", step.tag}, {"label", step.label}});
    json["steps"] = steps;
    json["hosts"] = recipe.hosts;
    if (recipe.csvImport) {
        nlohmann::ordered_json csv = {{"account", recipe.csvImport->account},
                                      {"mapping", toJson(recipe.csvImport->mapping)}};
        if (recipe.csvImport->header) csv["header"] = *recipe.csvImport->header;
        json["csvImport"] = csv;
    }
    // Texts a caller hands in may hold invalid UTF-8; they are stored with replacement characters.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<AgentRecipe> recipeFromJSON(const std::string& text) {
    // With exceptions off, malformed text comes back as a discarded value.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    try {
        return recipeFrom(json);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// Without a stored header every CSV matches. Otherwise count and order both matter: "Date, Amount"
// does not match "Amount, Date".
bool AgentRecipe::CSVImport::matches(const std::string& csv) const {
    if (!header) return true;
    const auto cells = mapping.headerRowIn(csv);
    if (!cells || cells->size() != header->size()) return false;
    for (std::size_t i = 0; i < cells->size(); ++i)
        if (composed((*cells)[i]) != composed((*header)[i])) return false;
    return true;
}

} // namespace qor
