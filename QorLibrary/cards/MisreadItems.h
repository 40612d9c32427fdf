#pragma once
// The known misreadings of an item's amount, recognised from the page.
#include <optional>
#include <string>
#include <vector>

#include "cards/DocumentCard.h"
#include "cards/FigureCheckPage.h"

namespace qor::FigureCheck {

// The item as the first rule that applies corrects it; `others` are the descriptions of the card's other items.
std::optional<CardItem> correctedItem(const CardItem& item, const Page& page, const std::vector<std::string>& others);
// The same with the others' words already taken, as the items pass holds them.
std::optional<CardItem> correctedItemWith(const CardItem& item, const Page& page,
                                          const std::vector<const std::vector<UText16>*>& otherWords);

} // namespace qor::FigureCheck
