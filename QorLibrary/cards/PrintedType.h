#pragma once

// The kind a document calls itself in its heading: receipt, invoice, quote, statement of account
// or credit note, with a paid invoice that shows nothing due filed as a receipt.

#include "base/DocumentKind.h"

#include <optional>
#include <string>
#include <string_view>

namespace qor::PrintedType {

// The kind that one of the first eight lines of the page text names, or none.
std::optional<DocumentKind> printedKind(std::string_view text);

// The printed kind when the page names one and the model's kind is absent or one of "receipt",
// "invoice", "quote", "other"; otherwise the model's kind.
std::optional<std::string> resolvedKind(const std::optional<std::string>& modelKind, std::string_view text);

} // namespace qor::PrintedType
