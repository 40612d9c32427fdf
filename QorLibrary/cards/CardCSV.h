#pragma once
// Receipts and statements as CSV text in titled sections, for a spreadsheet.
#include <optional>
#include <string>
#include <vector>

#include "base/DocumentKind.h"
#include "cards/DocumentCard.h"

namespace qor::CardCSV {

struct Section {
    std::string name;
    std::vector<std::string> header;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

const DocumentKinds& exportableTypes();
// Nothing for a card whose type has no CSV form.
std::optional<std::string> csv(const DocumentCard& card);
// One cell as written: formula-like text guarded, quoted where needed.
std::string cell(const std::optional<std::string>& value);

} // namespace qor::CardCSV
