#pragma once

// A receipt's items from the items a model wrote, with every discount counted once: savings lines
// folded into the items they lower, repeated discounts dropped, and the sum checked against the total.

#include "reading/CardReply.h"
#include "cards/DocumentCard.h"

#include <optional>
#include <vector>

namespace qor::ReceiptItems {

// Receipt items with every discount counted once.
std::vector<CardItem> items(const std::vector<CardPrompt::ReplyItem>& items, std::optional<Cents> totalCents,
                            Cents taxAndTipCents);
CardItem cardItem(const CardPrompt::ReplyItem& item);
std::optional<Cents> regularCents(const CardPrompt::ReplyItem& item);
std::vector<Cents> savingsCents(const CardPrompt::ReplyItem& item);
std::vector<CardPrompt::ReplyItem> foldSavingsLines(const std::vector<CardPrompt::ReplyItem>& items);
std::vector<CardPrompt::ReplyItem> dropRepeatedDiscounts(const std::vector<CardPrompt::ReplyItem>& items);
bool itemsMatchTotal(const std::vector<CardPrompt::ReplyItem>& items, std::optional<Cents> totalCents,
                     Cents taxAndTipCents);
// A finished receipt card without the savings lines its items already carry, when that makes it add up.
DocumentCard droppingSavingsLines(const DocumentCard& card);

} // namespace qor::ReceiptItems
