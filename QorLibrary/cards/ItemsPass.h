#pragma once
// The figure check's items pass: the line items the page really prints.
#include <optional>
#include <string>
#include <vector>

#include "cards/DocumentCard.h"
#include "cards/FigureCheckPage.h"

namespace qor::FigureCheck {

std::vector<CardItem> checkItems(const DocumentCard& card, const Page& page, std::vector<std::string>& dropped);
// The item without its unprinted figures, when its amount counts as printed.
std::optional<CardItem> printedItem(const CardItem& item, const Page& page, const std::vector<std::string>& others);

} // namespace qor::FigureCheck
