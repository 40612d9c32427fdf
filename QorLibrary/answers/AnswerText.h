#pragma once

// What the answer pipeline says in fixed words: the not-found sentences, the opening of answers
// from the model's own knowledge, and the request that asks the model to answer from numbered
// excerpts, with the words every answer is written and read with: amounts in the home currency, a
// text's lines and names. The prompt's rules are built from the same constants the pipeline tests
// answers against, so the sentences the model is told to write are exactly the ones recognised.

#include "records/AnswerRecords.h"

#include <services/GenerationMessages.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::AnswerText {

inline constexpr const char* notFound = "I couldn't find that in your documents.";
inline constexpr const char* notFoundInParts = "I couldn't find that in the parts I read.";
inline constexpr const char* notFromDocuments = "Not from your documents:";
// The answer when the model wrote nothing but the request back.
inline constexpr const char* onlyEcho =
    "The model only repeated what it was given instead of answering. Try asking in other words.";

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
// The text without the tags that fence excerpts, parts and results in the prompts ("<EXCERPT-…>",
// "</PART-…>"), and one cut off at its end: a small model copies them into its answer.
std::string withoutPromptTags(std::string_view text);
// How many bytes at the end of a streamed text could still grow into such a tag.
std::size_t promptTagTail(std::string_view text);

// Streamed pieces without those tags: the end that could still grow into one is held back until
// a later piece tells. Not thread-safe; the caller holds its own lock.
class PromptTagScreen {
public:
    // The text that can be shown now.
    std::string pass(std::string_view piece);
    // What was held back at the end of the stream, without a tag cut off there.
    std::string rest();

private:
    std::string unscreened_;
};

// Minor units of the home currency in the "en_US" currency style: $1,234.56.
std::string money(std::int64_t cents);
// The same without what comes before the first digit, "-" in front when negative: 1,234.56.
std::string plainAmount(std::int64_t cents);

// The question asks for a total, every item, a list or all of something.
bool isListQuestion(const std::string& question);

// The text without the ASCII white space at its ends.
std::string trimmed(std::string_view text);
// The lines of a text at every kind of line break, empty ones dropped.
std::vector<std::string> lines(const std::string& text);
// Two or more capitalised words in a row, or a capitalised word and a year.
std::vector<std::string> names(const std::string& text);

} // namespace qor::AnswerText
