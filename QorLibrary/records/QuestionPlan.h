#pragma once

// What a question about the library asks for: an aggregate or passages, the words to search, and
// the filters that narrow the documents; for listing questions the order and length of the list.

#include "records/QuestionDates.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

enum class Aggregate { sum, count, average, minimum, maximum };
std::string rawValue(Aggregate aggregate);
std::optional<Aggregate> aggregate(std::string_view rawValue);

enum class ListOrder { byDate, newest };
std::string rawValue(ListOrder order);
std::optional<ListOrder> listOrder(std::string_view rawValue);

// How a plan was made, and so how its question is answered: by the fixed rules (fast), a plain
// search, the model planner (relaxed once its filters matched nothing), a listing, every source
// of a notebook, a general chat or the step-by-step agent.
enum class QuestionRoute { fast, search, planner, plannerRelaxed, list, everything, chat, agent };
std::string rawValue(QuestionRoute route);
std::optional<QuestionRoute> questionRoute(std::string_view rawValue);

struct QuestionPlan {
    // Among the types, the one that names no kind of document: the tax documents with a day to pay
    // by, the tax bills that a question about bills asks for too.
    static constexpr std::string_view taxBills = "tax_bill";

    std::optional<Aggregate> aggregate; // none: find and read passages
    std::string search;
    std::vector<std::string> types;     // document kinds' texts, and taxBills
    std::vector<std::string> merchants; // lower case
    std::vector<std::string> keywords;  // lower case
    std::vector<std::string> categories;
    DateFilter dates;
    std::optional<std::int64_t> minCents;
    std::optional<std::int64_t> maxCents;
    std::optional<std::vector<std::int64_t>> documents;
    QuestionRoute route = QuestionRoute::fast;
    std::optional<DateFilter> added;
    std::optional<double> addedSince; // seconds since 1970
    std::optional<ListOrder> list;
    std::optional<std::int64_t> limit;
    bool operator==(const QuestionPlan&) const = default;

    QuestionPlan() = default;
    QuestionPlan(std::optional<Aggregate> aggregate, std::string search)
        : aggregate(aggregate), search(std::move(search)) {}

    // The plan narrows the documents (aggregate, search, route, list and limit do not count).
    bool hasFilters() const;
};

nlohmann::ordered_json toJson(const QuestionPlan& plan);
// Throws nlohmann::json::exception when a required key is missing or a value is not of its form
// (an aggregate, route or list order that is none of the known texts included).
QuestionPlan questionPlanFromJson(const nlohmann::json& json);

} // namespace qor
