#pragma once

#include <string>
#include <vector>

namespace qor::AnswerTotals {

// A total the model wrote that no source prints becomes the sum of the amounts listed; a question
// for a total without a total line gets one when every amount is printed in a source.
std::string fixTotals(const std::string& answer, const std::vector<std::string>& sources, bool totalQuestion);

} // namespace qor::AnswerTotals
