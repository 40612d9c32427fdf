// The store's custody operations and adding a document, whose id rule depends on the log.

#include "store/custody/CustodyStore.h"

#include <chrono>

namespace qor {

CustodyStore::CustodyStore(StoreCore& core, NotificationStore& bell) : core_(core), bell_(bell) {}

std::optional<CustodyHead> CustodyStore::custodyHead() {
    return core_.database().withConnection([](const SQLConnection& c) { return qor::custodyHead(c); });
}

std::vector<std::pair<std::string, std::optional<std::int64_t>>> CustodyStore::custodyTypes() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT type, document_id FROM custody_events ORDER BY sequence");
    });
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> types;
    for (const SQLRow& row : rows) types.emplace_back(row[0].textValue().value_or(""), row[1].intValue());
    return types;
}

} // namespace qor
