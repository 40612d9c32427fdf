#pragma once

// The language model's plan of a question the fixed rules cannot plan: one request held to a JSON
// schema, and the reply mapped onto a plan. The caller sends the request.

#include "records/QuestionPlan.h"

#include <services/GenerationMessages.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::QueryPlanner {

struct Reply {
    std::optional<Aggregate> aggregate;
    std::string semanticQuery;
    std::vector<std::string> documentTypes;
    std::vector<std::string> merchantNames;
    std::vector<std::string> contentKeywords;
    std::optional<std::string> dateFrom;
    std::optional<std::string> dateTo;
    std::vector<std::int64_t> dateYears;
    std::optional<double> amountMin;
    std::optional<double> amountMax;
};

extern const char* const schema;
std::string systemPrompt(const std::string& today);
// The day ranges the prompt's examples write, which a small model copies into questions that name
// another period.
const std::vector<DateFilter>& exampleRanges();
// The schema narrowed to what the question can ground: the kinds and years it names, amounts and
// dates only when it writes one or names a period, and short lists of short names and keywords.
std::string groundedSchema(std::string_view question, const QuestionDates::Day& today);
GenerateRequest request(std::string_view question, const QuestionDates::Day& today);
// Throws nlohmann::json::exception when the reply is not such a plan.
Reply reply(std::string_view text);
QuestionPlan plan(std::string_view replyText, std::string_view question);

} // namespace qor::QueryPlanner
