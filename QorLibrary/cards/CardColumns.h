#pragma once
// A card's detail columns in the library's cards table, both ways.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cards/DocumentCard.h"
#include "database/SQLConnection.h"

namespace qor {

// The 34 detail columns in the order the card writer and reader use.
const std::vector<std::string>& cardDetailColumns();

// The card writer appends these pairs to its own columns in one INSERT.
std::vector<std::pair<std::string, SQLValue>> cardColumnValues(const DocumentCard& card);

// Completes a card from its row; a document without a row leaves the card as it is.
// Runs on the caller's connection, inside the caller's hold of the database lock.
void readCardColumns(DocumentCard& card, std::int64_t documentID, const SQLConnection& connection);

// The statement from its 20 columns; a value of the wrong kind reads as absent.
CardStatement cardStatement(const std::map<std::string, SQLValue>& columns);

// The document's recorded kind wins over the card's type, but an investment
// statement stays one when the kind is only a financial report or other.
std::string storedCardType(const std::optional<std::string>& kind, std::string_view type);

// A card as the store keeps it, with its document's name and how long reading it took.
struct StoredCard {
    std::int64_t id = 0;
    std::string name;
    DocumentCard card;
    double seconds = 0;
    friend bool operator==(const StoredCard&, const StoredCard&) = default;
};

// The card's line items and payments in order; payments read back without dates.
std::pair<std::vector<CardItem>, std::vector<CardPayment>> cardItemsAndPayments(std::int64_t documentID,
                                                                                const SQLConnection& connection);

// Replaces the document's item and payment rows with the card's, inside the caller's transaction.
void replaceCardItemsAndPayments(const DocumentCard& card, std::int64_t documentID, const SQLConnection& connection);

} // namespace qor
