#pragma once

// Exact answers to spending questions in one sentence, with the words that describe a plan's
// filters and the "yyyy-MM-dd" days they name.

#include "records/QuestionPlan.h"
#include "search/SpendingAnswer.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qor::SpendingSentences {

// "yyyy-MM-dd" days and the words that describe a plan's filters.
std::optional<std::chrono::sys_days> dayDate(const std::string& day);
std::string longDate(std::chrono::sys_days day);
std::optional<std::string> rangePhrase(const std::optional<std::string>& from, const std::optional<std::string>& to);
std::vector<std::string> merchantNames(const SpendingAnswer& answer, const QuestionPlan& plan);
std::string scopePhrase(const QuestionPlan& plan, const std::vector<std::string>& merchants);
std::string atOn(const std::string& merchant, const std::optional<std::string>& date);
// One sentence for a spending answer; noun names what was counted ("document", "purchase").
std::string spendingSummary(const SpendingAnswer& answer, const QuestionPlan& plan, const std::string& noun);
std::string newestSummary(const SpendingAnswer& answer, const QuestionPlan& plan, const std::string& noun);

} // namespace qor::SpendingSentences
