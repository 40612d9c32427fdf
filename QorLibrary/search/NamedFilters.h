#pragma once

#include "records/QuestionPlan.h"

#include <string>
#include <string_view>
#include <vector>

namespace qor::NamedFilters {

// What a question gives a planner to hold to before it writes: the card types its words ask for,
// the years it writes, whether it writes an amount or names a period, and how many words a name in
// it could be made of.
struct Named {
    std::vector<std::string> types;
    std::vector<int> years;
    bool amounts = false;
    bool period = false;
    std::size_t nameWords = 0;
};

Named named(std::string_view question, const QuestionDates::Day& today);

// The plan without the filters the question doesn't name: merchants whose words it lacks, kinds of
// document it doesn't ask for, keywords none of which it holds, amounts it doesn't write, a figure of
// money it doesn't ask for, and dates when it names no period. A period the question's words read with certainty replaces the planner's
// dates when they cover other days; a range holding no day the words point to is dropped.
QuestionPlan only(QuestionPlan plan, std::string_view question, const QuestionDates::Day& today);

// The plan with the library's payees that the question names and the planner left out, each as
// the question's own words ("oakline plumbing"), and without the planner's merchants that are a
// subject ("car insurance") rather than a business the library knows; names is every payee name
// the library holds.
QuestionPlan withNamedPayees(QuestionPlan plan, std::string_view question, const std::vector<std::string>& names);

} // namespace qor::NamedFilters
