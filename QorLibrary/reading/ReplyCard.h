#pragma once

// The card a model's reply makes, in the card's closed vocabulary (dates "yyyy-MM-dd"), and the
// money lines of a later statement part; a reply cut off mid-way keeps its longest closed prefix.

#include "reading/CardLines.h"
#include "cards/DocumentCard.h"

#include <optional>
#include <string_view>

namespace qor::ReplyCard {

// The card of a complete answer; throws ReplyDecodingError when it does not decode.
DocumentCard card(std::string_view reply);
CardLines::More more(std::string_view reply);
// The same from an answer cut off mid-way: the longest closed prefix that decodes, or none.
std::optional<DocumentCard> cardFromCutReply(std::string_view reply);
std::optional<CardLines::More> moreFromCutReply(std::string_view reply);

} // namespace qor::ReplyCard
