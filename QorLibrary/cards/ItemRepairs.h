#pragma once
// Item repairs: changes to a card's item list that the page and the card's own amounts support,
// accepted only when the card's arithmetic then balances.
#include <optional>
#include <vector>

#include "cards/DocumentCard.h"
#include "cards/FigureCheckPage.h"

namespace qor::ItemRepairs {

// The card's arithmetic with another item list.
bool itemsBalance(const DocumentCard& card, const std::vector<CardItem>& items);

// The fewest repairs that make the items balance, or none; balanced items come back unchanged.
std::optional<std::vector<CardItem>> repairItems(const DocumentCard& card, const std::vector<CardItem>& items,
                                                 const FigureCheck::Page& page);

// The eight item repairs, in the order the driver tries them.
std::vector<CardItem> dropSavingsSummary(const std::vector<CardItem>& items);
std::vector<CardItem> dropSummaryItems(const std::vector<CardItem>& items, const DocumentCard& card);
std::vector<CardItem> dropPaymentItems(const std::vector<CardItem>& items, const DocumentCard& card);
std::vector<CardItem> applyItemSavings(const std::vector<CardItem>& items, const FigureCheck::Page& page);
std::vector<CardItem> applyQuantities(const std::vector<CardItem>& items, const FigureCheck::Page& page);
std::vector<CardItem> signPrintedNegatives(const std::vector<CardItem>& items, const FigureCheck::Page& page);
std::vector<CardItem> dropGroupLines(const std::vector<CardItem>& items, const DocumentCard& card,
                                     const FigureCheck::Page& page);
std::vector<CardItem> addDiscountedProducts(const std::vector<CardItem>& items, const FigureCheck::Page& page);

} // namespace qor::ItemRepairs
