#pragma once

// What the answer pipeline says in fixed words: the not-found sentences, the opening of answers
// from the model's own knowledge, and the request that asks the model to answer from numbered
// excerpts. The prompt's rules are built from the same constants the pipeline tests answers
// against, so the sentences the model is told to write are exactly the ones recognised.

#include "AnswerRecords.h"

#include <GenerationMessages.h>

#include <string>
#include <vector>

namespace qor::AnswerText {

inline constexpr const char* notFound = "I couldn't find that in your documents.";
inline constexpr const char* notFoundInParts = "I couldn't find that in the parts I read.";
inline constexpr const char* notFromDocuments = "Not from your documents:";

inline constexpr std::int64_t searchAnswerTokens = 512;
inline constexpr std::int64_t chosenAnswerTokens = 2000;

const std::string& searchRules();
const std::string& chosenRules();

// "[n] name > section", then the text fenced by the marker.
std::string excerpt(const Citation& citation, const std::string& marker);
// The request to answer the question from the excerpts; chosen when they are every source the
// person chose, not search hits. today is a "yyyy-MM-dd" day.
GenerateRequest prompt(const std::string& question, const std::vector<Citation>& excerpts, bool chosen,
                       const std::string& today);

} // namespace qor::AnswerText
