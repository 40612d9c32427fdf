#pragma once

// What the bills read of many documents at once, in a few statements rather than some for each
// document: their saved cards and the lines that paid them.

#include "cards/DocumentCard.h"
#include "database/SQLConnection.h"
#include "bank/StatementCoverage.h"
#include "bank/StatementMatch.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

struct BillCard {
    std::optional<std::string> reference;
    std::optional<std::string> dueDate;
    std::optional<Cents> taxCents;
    std::optional<std::string> category;
    std::vector<CardItem> items; // in stored order
};

// The cards of these documents; documents without a card are absent.
std::map<std::int64_t, BillCard> billCards(const SQLConnection& connection, const std::vector<std::int64_t>& documents);

// By document, what CoverageStore::bankLineCoverage gives each of them; documents without lines
// are absent.
std::map<std::int64_t, std::vector<StatementMatch>> bankLineCoverages(const SQLConnection& connection,
                                                                      const std::set<std::int64_t>& documents,
                                                                      const std::vector<CoveredLine>& covered);

} // namespace qor
