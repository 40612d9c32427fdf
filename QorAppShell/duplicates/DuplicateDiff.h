#pragma once

// The lines one document prints and another lacks. Matching is by content, not by place: a line has
// a counterpart when a line with the same letters and digits stands anywhere in the other document,
// each line of the other answering for one line here, the first in reading order.

#include <services/PageMessages.h>

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class ImportStore;

using DocumentLines = std::vector<std::vector<PageElement>>;           // per page
using LineKeys = std::vector<std::vector<std::optional<std::string>>>; // parallel to the lines

// A stored page (its elements' JSON, its plain text) to its lines: the elements unless there are
// none but pictures, else the text's non-empty lines, without boxes.
std::vector<PageElement> pageLines(const std::optional<std::string>& elementsJSON, const std::string& text);
// Every stored page of the document; the store's error when they can't be read.
DocumentLines documentLines(ImportStore& store, std::int64_t documentID);
// Lower case, letters and digits of any script only; none for a picture or a line without any.
std::optional<std::string> lineKey(const PageElement& line);
LineKeys lineKeys(const DocumentLines& lines);
// Per page of this document, its lines with a box and without a counterpart in the other.
DocumentLines differingLines(const DocumentLines& lines, const LineKeys& keys, const LineKeys& otherKeys);
// Each document's first-page differences under its id; empty when either can't be read.
std::map<std::int64_t, std::vector<PageElement>> firstPageDifferences(ImportStore& store, std::int64_t a,
                                                                      std::int64_t b);
// "3 lines differ"
QString linesDifferText(qint64 count);

} // namespace qor
