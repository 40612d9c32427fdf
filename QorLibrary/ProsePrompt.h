#pragma once

// One text per page for the model steps: printed pieces that share a row of the page joined into
// one table row, and pieces a hand made marked in brackets ("[handwritten] Paid 3/4").

#include <PageMessages.h>

#include <optional>
#include <string>
#include <vector>

namespace qor {

namespace ProsePrompt {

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
