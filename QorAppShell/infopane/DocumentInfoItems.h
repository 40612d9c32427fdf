#pragma once

// The line items a receipt or invoice was read with, each with a spending category of its own or
// the document's. The section loads the library's categories on the task layer; until they come,
// and for good without them, each line's category is plain text and no menu is offered.

#include "infopane/InfoSection.h"

#include <cards/DocumentCard.h>
#include <money/TransactionCategory.h>

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QToolButton;

namespace qor::DocumentInfoItems {

// "2 × Milk", or the description alone.
QString itemName(const CardItem& item, const QString& locale);
// "Produce · 4011 · Tax A"; none when the item has none of them.
std::optional<QString> itemDetailText(const CardItem& item);
// "Regular $5.00 · Saved $1.00"; none when neither applies.
std::optional<QString> itemPriceNote(const CardItem& item, const std::optional<std::string>& currency);
// The line's own category, else the document's.
std::optional<std::string> itemCategoryName(const CardItem& item, const DocumentCard& card);
// The first category named the same, ignoring case.
std::optional<TransactionCategory> match(const std::optional<std::string>& name,
                                         const std::vector<TransactionCategory>& categories);

// Called with a line's position and a category name, or none to follow the document's category.
using SetCategory = std::function<void(std::int64_t ord, const std::optional<std::string>& category)>;

// The "Items" section; with categories the lines offer a category menu.
InfoSection* build(const DocumentCard& card, const std::vector<TransactionCategory>& categories,
                   const SetCategory& setCategory, QWidget* parent);

} // namespace qor::DocumentInfoItems
