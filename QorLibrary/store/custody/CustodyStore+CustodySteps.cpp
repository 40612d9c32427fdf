// A document's custody steps, each joined with the "models" event of its model set.

#include "store/custody/CustodyStore.h"

namespace qor {

// Reads the document's rows and all "models" events in one withConnection call, then joins them in
// memory by the "manifest" value in their payloads. A document without rows gives an empty list.
std::vector<CustodyStep> CustodyStore::custodySteps(std::int64_t documentID) {
    std::vector<CustodyRow> rows;
    SQLRows models;
    core_.database().withConnection([&](const SQLConnection& c) {
        rows = custodyRows(c, documentID);
        models = c.query("SELECT payload FROM custody_events WHERE type = 'models'");
    });
    std::map<std::string, std::map<std::string, std::string>> byManifest;
    for (const SQLRow& row : models) {
        auto data = custodyPayloadData(row[0].textValue().value_or(""));
        const auto manifest = data.find("manifest");
        if (manifest == data.end()) continue;
        // The key is copied first because the iterator points into data, which the next line moves
        // from.
        const std::string key = manifest->second;
        byManifest[key] = std::move(data);
    }
    std::vector<CustodyStep> steps;
    steps.reserve(rows.size());
    for (const CustodyRow& row : rows) {
        CustodyStep step{row.sequence, row.type, row.createdAt, row.data(), std::nullopt};
        const auto manifest = step.data.find("manifest");
        // A step with no manifest, or with one that no "models" event names, keeps its models
        // empty rather than failing.
        if (manifest != step.data.end()) {
            const auto found = byManifest.find(manifest->second);
            if (found != byManifest.end()) step.models = found->second;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

} // namespace qor
