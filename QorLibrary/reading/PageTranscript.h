#pragma once

// What the language model is told when it reads a page image, and the line format it answers in:
// one line per visual line of the page, "x1 y1 x2 y2 type|text", boxes in 0-1000 page coordinates
// from the top-left corner. The same format carries lines back to the model for a second look.

#include <services/PageMessages.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qor {

namespace PageTranscript {

// The prompts are hashed into the prompt version: any change to them is a new version.
extern const char* const readPrompt;
extern const char* const handwritingPrompt;
// Holds "{mismatch}" and "{answer}".
extern const char* const numbersPrompt;
extern const char* const picturePrompt;
extern const char* const allLinesAnswer;
extern const char* const correctionsAnswer;
inline constexpr const char* noText = "(no text)";

// The twenty type words the parser knows.
const std::unordered_set<std::string>& lineTypes();

// A fresh random UUID in its 36-character text form.
std::string requestID();

GenerateRequest readRequest(const Bytes& image, std::int64_t maxTokens, float temperature);
GenerateRequest pictureRequest(const Bytes& image);
GenerateRequest handwritingRequest(const Bytes& image, const std::vector<PageElement>& lines);
GenerateRequest numbersRequest(const Bytes& image, const std::vector<PageElement>& lines, const std::string& mismatch,
                               bool onlyCorrections);

// The elements of a whole reply, in line order; lines that carry nothing are left out.
std::vector<PageElement> parse(std::string_view reply);
std::optional<PageElement> parseLine(std::string_view line);
// One element as one transcript line; type, when given, stands in for the element's own.
std::string renderLine(const PageElement& element, const std::optional<std::string>& type = std::nullopt);
std::string render(const std::vector<PageElement>& elements, const std::optional<std::string>& type = std::nullopt);

} // namespace PageTranscript

} // namespace qor
