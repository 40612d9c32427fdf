#pragma once

// What the prose writer asks the model: its system prompt by flavour, a document gathered into
// parts, the fenced request of each part and the header of prose written in parts. And one text
// per page for the model steps: printed pieces that share a row of the page joined into one table
// row, and pieces a hand made marked in brackets ("[handwritten] Paid 3/4").

#include "reading/InstructionScreen.h"

#include <services/GenerationMessages.h>
#include <services/PageMessages.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// A fence for data inside a prompt: the prefix and six letters from the text's digest, never a
// piece of the text itself.
std::string markerID(const std::string& text, const std::string& prefix);

namespace ProsePrompt {

enum class Flavor { receipt, financial, standard };
const char* rawValue(Flavor flavor);
std::optional<Flavor> flavorNamed(const std::string& raw);
// The flavour of a document type, compared exactly.
Flavor flavor(const std::optional<std::string>& type);
const std::string& systemPrompt(Flavor flavor);

// Where one part of a document written in parts sits: its first page and the document's page count.
struct Part {
    std::int64_t first = 0;
    std::int64_t pages = 0;
    bool operator==(const Part&) const = default;

    std::string instruction(std::int64_t pageCount) const;
};

inline constexpr std::size_t pageLimit = 24000;
// Pages cut to their first pageLimit characters, gathered in order into parts of at most limit
// characters; a page longer than that is a part of its own.
std::vector<std::vector<std::string>> parts(const std::vector<std::string>& pages, std::size_t limit);
// Whether the line is nothing but the marker a request heads a page with ("### Page 2"), or a
// heading like it: a model that writes its request back writes these over its prose.
bool pageMarker(const std::string& line);
// One draft of prose, or its rewrite when the earlier draft and its correction are both given.
GenerateRequest request(const std::vector<std::string>& pages, Flavor flavor, const std::optional<Part>& part,
                        const std::optional<std::string>& draft = {},
                        const std::optional<std::string>& correction = {});
// The opening header and summary sentence of prose written in parts, from the joined parts.
GenerateRequest headerRequest(const std::string& body);

// The system prompts of the prose writer, one per flavour, and of the header of prose written in parts.
const std::string& documentPrompt();
const std::string& financialPrompt();
const std::string& receiptPrompt();
const std::string& headerPrompt();

// The elements in order, runs of printed pieces on one row joined with " | ".
std::vector<PageElement> printedRows(const std::vector<PageElement>& elements);
// The page's elements as lines, or, when there are none or only pictures, its text layer with
// column-like runs of lines rewritten as tab-separated rows.
std::string pageText(const std::optional<std::vector<PageElement>>& elements, const std::string& text);

} // namespace ProsePrompt

} // namespace qor
