/*
 * Converts question plans to JSON and back, and their enum values to the texts stored for them.
 * Three tables pair each enum value with its text, and one pair of lookup templates reads them in
 * both directions, so writing and reading can't drift apart. The plan writer leaves out optional
 * fields that hold nothing, and the reader takes a missing key as none. The other keys are always
 * written and must be present when read, so a plan that the writer produced has the keys the
 * reader demands.
 */
#include "records/QuestionPlan.h"

#include <array>

namespace qor {

namespace {

// A new enum value needs a row here and a larger array size. A size above the number of rows would
// compile, but leave null texts that fromRaw then compares with.
constexpr std::array<std::pair<Aggregate, const char*>, 5> aggregates{{{Aggregate::sum, "sum"},
                                                                       {Aggregate::count, "count"},
                                                                       {Aggregate::average, "average"},
                                                                       {Aggregate::minimum, "minimum"},
                                                                       {Aggregate::maximum, "maximum"}}};
constexpr std::array<std::pair<ListOrder, const char*>, 2> orders{
    {{ListOrder::byDate, "byDate"}, {ListOrder::newest, "newest"}}};
// These texts are the JSON form, so changing one makes plans already written with it unreadable.
// Note the hyphen in "planner-relaxed", which the enumerator's name doesn't have.
constexpr std::array<std::pair<QuestionRoute, const char*>, 8> routes{
    {{QuestionRoute::fast, "fast"},
     {QuestionRoute::search, "search"},
     {QuestionRoute::planner, "planner"},
     {QuestionRoute::plannerRelaxed, "planner-relaxed"},
     {QuestionRoute::list, "list"},
     {QuestionRoute::everything, "everything"},
     {QuestionRoute::chat, "chat"},
     {QuestionRoute::agent, "agent"}}};

// The match is exact, case included: "sum" is found, "Sum" gives none.
template <class Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<std::pair<Enum, const char*>, N>& table, std::string_view raw) {
    for (const auto& [value, text] : table)
        if (raw == text) return value;
    return std::nullopt;
}

// A value without a row becomes the empty text, which no table holds, so reading it back fails
// instead of yielding another value.
template <class Enum, std::size_t N>
std::string toRaw(const std::array<std::pair<Enum, const char*>, N>& table, Enum value) {
    for (const auto& [candidate, text] : table)
        if (candidate == value) return text;
    return "";
}

// A missing key and an explicit null both give none; anything else goes to read, whose exceptions
// pass through to the caller.
template <class T, class Read>
std::optional<T> optionalKey(const nlohmann::json& json, const char* key, Read read) {
    if (!json.contains(key) || json.at(key).is_null()) return std::nullopt;
    return read(json.at(key));
}

// Built as a type_error but returned as the base class, so handlers must catch
// nlohmann::json::exception; one for type_error doesn't match.
nlohmann::json::exception unknown(const char* key) {
    return nlohmann::json::type_error::create(302, std::string("\"") + key + "\" holds an unknown value", nullptr);
}

} // namespace

std::string rawValue(Aggregate aggregate) { return toRaw(aggregates, aggregate); }
std::optional<Aggregate> aggregate(std::string_view raw) { return fromRaw(aggregates, raw); }
std::string rawValue(ListOrder order) { return toRaw(orders, order); }
std::optional<ListOrder> listOrder(std::string_view raw) { return fromRaw(orders, raw); }
std::string rawValue(QuestionRoute route) { return toRaw(routes, route); }
std::optional<QuestionRoute> questionRoute(std::string_view raw) { return fromRaw(routes, raw); }

// Optional fields count by being set, not by their value: minCents of 0 or an empty documents list
// is still a filter.
bool QuestionPlan::hasFilters() const {
    return !types.empty() || !merchants.empty() || !keywords.empty() || !categories.empty() || !dates.isEmpty() ||
           minCents || maxCents || documents || added || addedSince;
}

// Empty lists and an empty date filter are written too, because questionPlanFromJson reads those
// keys with at(), which throws when they are missing.
nlohmann::ordered_json toJson(const QuestionPlan& plan) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (plan.aggregate) json["aggregate"] = rawValue(*plan.aggregate);
    json["search"] = plan.search;
    json["types"] = plan.types;
    json["merchants"] = plan.merchants;
    json["keywords"] = plan.keywords;
    json["categories"] = plan.categories;
    json["dates"] = toJson(plan.dates);
    if (plan.minCents) json["minCents"] = *plan.minCents;
    if (plan.maxCents) json["maxCents"] = *plan.maxCents;
    if (plan.documents) json["documents"] = *plan.documents;
    json["route"] = rawValue(plan.route);
    if (plan.added) json["added"] = toJson(*plan.added);
    if (plan.addedSince) json["addedSince"] = *plan.addedSince;
    if (plan.list) json["list"] = rawValue(*plan.list);
    if (plan.limit) json["limit"] = *plan.limit;
    return json;
}

QuestionPlan questionPlanFromJson(const nlohmann::json& json) {
    QuestionPlan plan;
    // An unknown text throws rather than becoming none, since none has a meaning of its own: find
    // and read passages.
    plan.aggregate = optionalKey<Aggregate>(json, "aggregate", [](const nlohmann::json& v) {
        if (auto value = aggregate(v.get<std::string>())) return *value;
        throw unknown("aggregate");
    });
    plan.search = json.at("search").get<std::string>();
    plan.types = json.at("types").get<std::vector<std::string>>();
    plan.merchants = json.at("merchants").get<std::vector<std::string>>();
    plan.keywords = json.at("keywords").get<std::vector<std::string>>();
    plan.categories = json.at("categories").get<std::vector<std::string>>();
    plan.dates = dateFilterFromJson(json.at("dates"));
    auto cents = [](const nlohmann::json& v) { return v.get<std::int64_t>(); };
    plan.minCents = optionalKey<std::int64_t>(json, "minCents", cents);
    plan.maxCents = optionalKey<std::int64_t>(json, "maxCents", cents);
    // An empty array stays a set but empty list, distinct from a missing key, so hasFilters gives
    // the same answer after a round trip.
    plan.documents = optionalKey<std::vector<std::int64_t>>(
        json, "documents", [](const nlohmann::json& v) { return v.get<std::vector<std::int64_t>>(); });
    // The route is required, so the struct's default of fast never stands in for a missing or
    // unknown one.
    if (auto route = questionRoute(json.at("route").get<std::string>()))
        plan.route = *route;
    else
        throw unknown("route");
    plan.added = optionalKey<DateFilter>(json, "added", dateFilterFromJson);
    plan.addedSince = optionalKey<double>(json, "addedSince", [](const nlohmann::json& v) { return v.get<double>(); });
    plan.list = optionalKey<ListOrder>(json, "list", [](const nlohmann::json& v) {
        if (auto value = listOrder(v.get<std::string>())) return *value;
        throw unknown("list");
    });
    plan.limit = optionalKey<std::int64_t>(json, "limit", cents);
    return plan;
}

} // namespace qor
