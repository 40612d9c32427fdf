#pragma once

// The cards family of the store: stored cards, and the names and people read from documents. The
// figure re-checks and the due-event states that follow a card's day have families of their own.

#include "cards/CardColumns.h"
#include "cards/DocumentCard.h"
#include "people/DocumentPeople.h"
#include "people/EntityGraph.h"
#include "people/EntityName.h"
#include "storage/SQLConnection.h"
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

    // Entity names and decisions (newest first).
    std::vector<EntityDecision> entityDecisions();
    void recordEntityDecision(const EntityDecision& decision);
    void recordEntityDecisions(const std::vector<EntityDecision>& decisions);
    void removeEntityDecision(const std::string& a, const std::string& b);
    EntityResolver entityResolver();
    void saveOrganizationName(const std::string& name, const std::vector<std::string>& keys);
    std::vector<std::string> merchantNames();

    // People and organisations; none as people means the reading ended without a result.
    void savePeople(const std::optional<DocumentPeople>& people, std::int64_t documentID);
    std::vector<GraphEntity> entityGraph();
    std::vector<GraphRelation> entityRelations();
    void renameEntity(std::int64_t entityID, const std::string& name);
    // Every row of one person or place, in one transaction: all take the name or none does.
    void renameEntities(const std::vector<std::int64_t>& entityIDs, const std::string& name);
    void setEntityConfirmed(std::int64_t entityID, bool confirmed);
    void hideEntity(std::int64_t entityID);
    std::vector<std::int64_t> documentsWaitingForPeople(std::int64_t limit);
    std::int64_t peopleWaitingCount();
    void setPeopleReading(std::int64_t documentID, bool started);
    void requeueEmptyPeopleReads();

private:
    StoreCore& core_;
};

} // namespace qor
