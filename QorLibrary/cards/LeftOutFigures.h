#pragma once

// What a card's page says of the checks against its pages: the figures the figure check left out,
// each named, and the fields the card keeps that the pages do not print as it holds them.

#include "cards/CardField.h"
#include "cards/DocumentCard.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor::LeftOutFigures {

// The sentences that name the figure check's entries ("total $2,025.00", "purchase APR 2026%"):
// what it left out, and the currency it took from the pages in place of the one read. None for
// no entries.
std::vector<std::string> sentences(const std::vector<std::string>& entries, const std::optional<std::string>& currency);

// One sentence for each field the card keeps that the pages do not print as it holds it: a due
// date or expiry worked out from what they print, a currency they name nowhere. A field the person
// corrected is theirs, and goes unsaid.
std::vector<std::string> notOnPage(const DocumentCard& card, std::string_view pages,
                                   const std::set<CardField>& corrected = {});

} // namespace qor::LeftOutFigures
