#pragma once

#include "records/AnswerRecords.h"

#include <string>
#include <vector>

namespace qor::FigureCitations {

// An answer that cites no excerpt, with each sentence's figures and days (however it writes them)
// cited where exactly one excerpt prints them, of those that name what the question names when
// some do, or where several do, the one whose line of the figure says a word of the question: "[n]"
// before the sentence's full stop. An answer that is a name and nothing else ("Dr Priya Raman") is
// cited where exactly one excerpt prints it. Figures the question holds, and answers from the model's own
// knowledge, are left as written.
std::string cite(const std::string& answer, const std::vector<Citation>& excerpts, const std::string& question);

} // namespace qor::FigureCitations
