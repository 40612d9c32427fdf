#pragma once

// The cards family of the store: stored cards and their figure re-checks, the names and people read
// from documents, and the due-event states that follow a card's day.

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

    // Figure re-checks and first saved dates (seconds since 1970).
    bool figuresChecked(std::int64_t documentID);
    void markFiguresLeftOut(std::int64_t documentID);
    // Cards looked at and cards changed.
    std::pair<std::int64_t, std::int64_t> recheckFigures();
    static bool recheckCard(const SQLConnection& connection, std::int64_t documentID);
    static void writeCheckedFigures(const SQLConnection& connection, const DocumentCard& checked,
                                    const StoredCard& stored, std::int64_t documentID);
    static void rewriteSummaryChunk(const SQLConnection& connection, const std::string& summary,
                                    std::int64_t documentID);
    std::map<std::int64_t, double> savedDocumentTimes();
    std::map<std::int64_t, double> firstSavedDates();

    // Due-event states follow their card's day.
    static std::optional<std::string> eventDate(const SQLConnection& connection, std::int64_t documentID);
    // A negative id is a manual event's id negated.
    static void carryEventStates(const SQLConnection& connection, std::int64_t fromID, const std::string& fromDate,
                                 std::int64_t toID, const std::string& toDate, bool completedOnly);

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
