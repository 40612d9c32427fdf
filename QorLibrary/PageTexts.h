#pragma once
// One text per stored page for the model steps, with handwritten, signed,
// stamped and marked pieces named in brackets.
#include <cstdint>
#include <string>
#include <vector>

#include <PageMessages.h>

namespace qor {

class ImportStore;

namespace PageTexts {
// Reads the pages under the store's lock, then builds the texts outside it.
std::vector<std::string> markedPageTexts(ImportStore& store, std::int64_t documentID);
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
