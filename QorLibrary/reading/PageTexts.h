#pragma once
// One text per stored page for the model steps, with handwritten, signed,
// stamped and marked pieces named in brackets.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <services/PageMessages.h>

namespace qor {

namespace PageTexts {
// The texts of a document's stored pages, each from its elements (JSON, or none) and plain text.
std::vector<std::string> markedPageTexts(const std::vector<std::pair<std::optional<std::string>, std::string>>& pages);
// The text of one page from its stored elements (JSON, or none) and its plain text.
std::string markedPageText(const std::optional<std::string>& elements, const std::string& text);
} // namespace PageTexts

namespace ProsePrompt {
// Printed pieces that stand side by side on one line, joined with " | ".
std::vector<PageElement> joinedPrintedRows(const std::vector<PageElement>& elements);
} // namespace ProsePrompt

namespace TextLayerTables {
// Runs of three or more table-like lines rewritten as tab-separated cells.
std::vector<std::string> tabulated(const std::vector<std::string>& lines);
} // namespace TextLayerTables

} // namespace qor
