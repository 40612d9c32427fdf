#pragma once

// The store's entity-name family: issuer and merchant names, the person's decisions on which are
// the same, the library's resolver over them and the organisation names the person confirmed.

#include "people/EntityName.h"
#include "store/core/StoreCore.h"

#include <string>
#include <vector>

namespace qor {

class EntityNameStore {
public:
    explicit EntityNameStore(StoreCore& core);
    EntityNameStore(const EntityNameStore&) = delete;
    EntityNameStore& operator=(const EntityNameStore&) = delete;

    // Newest first.
    std::vector<EntityDecision> entityDecisions();
    void recordEntityDecision(const EntityDecision& decision);
    void recordEntityDecisions(const std::vector<EntityDecision>& decisions);
    void removeEntityDecision(const std::string& a, const std::string& b);
    EntityResolver entityResolver();
    void saveOrganizationName(const std::string& name, const std::vector<std::string>& keys);
    std::vector<std::string> merchantNames();

private:
    StoreCore& core_;
};

} // namespace qor
