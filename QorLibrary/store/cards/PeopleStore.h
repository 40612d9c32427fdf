#pragma once

// The store's people family: the people, organisations and places each document names, the
// relations between them, the person's renames, confirmations and hidden names, and the people
// pass's reading state of each card.

#include "people/DocumentPeople.h"
#include "people/EntityGraph.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class PeopleStore {
public:
    explicit PeopleStore(StoreCore& core);
    PeopleStore(const PeopleStore&) = delete;
    PeopleStore& operator=(const PeopleStore&) = delete;

    // None as people means the reading ended without a result.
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
