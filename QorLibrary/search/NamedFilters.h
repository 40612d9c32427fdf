#pragma once

#include "search/QueryPlanner.h"

#include <string_view>

namespace qor::NamedFilters {

// The plan without the filters the question doesn't name: merchants whose words it lacks, kinds of
// document it doesn't ask for, keywords none of which it holds, amounts it doesn't write, and dates
// when it names no period.
QuestionPlan only(QuestionPlan plan, std::string_view question, const QuestionDates::Day& today);

} // namespace qor::NamedFilters
