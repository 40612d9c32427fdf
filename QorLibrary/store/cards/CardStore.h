#pragma once

// The cards family of the store: stored cards with their lines, card reads and lists, and first
// saved dates. The names and people read from documents, the figure re-checks and the due-event
// states that follow a card's day have families of their own.

#include "cards/CardColumns.h"
#include "cards/DocumentCard.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class CardStore {
public:
    explicit CardStore(StoreCore& core);
    CardStore(const CardStore&) = delete;
    CardStore& operator=(const CardStore&) = delete;

    // Stored cards.
    std::optional<DocumentCard> card(std::int64_t documentID);
    static std::vector<StoredCard> storedCards(const SQLConnection& connection, const std::string& clause,
                                               const std::vector<SQLValue>& values);
    std::vector<StoredCard> storedCards();
    std::map<std::int64_t, DocumentCard> cardsByDocument();
    // Every line of every saved document in the home currency, grouped per document.
    std::vector<StoredCard> transactionListing();
    std::set<std::int64_t> billDocumentIDs();
    std::set<std::string> accountHolders();
    bool hasCardWithoutEarlierPart(std::int64_t documentID);
    // Queues saved documents of these card types again ("" for no card; none for all).
    std::vector<std::int64_t> requeueDocuments(const std::optional<std::set<std::string>>& types);
    static void writeCard(const SQLConnection& connection, const DocumentCard& card, std::int64_t documentID,
                          double seconds);
    // Replaces the document's holdings and activity rows with the card's.
    static void writeInvestments(const SQLConnection& connection, const DocumentCard& card, std::int64_t documentID);
    // A card line from eight columns starting at `at`: date, merchant, cents, kind, post date,
    // reference, type, balance.
    static CardTransaction transactionOf(const SQLRow& row, std::size_t at);
    // When saved documents were last changed and first saved (seconds since 1970).
    std::map<std::int64_t, double> savedDocumentTimes();
    std::map<std::int64_t, double> firstSavedDates();

private:
    StoreCore& core_;
};

} // namespace qor
