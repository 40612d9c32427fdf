#pragma once

// What read a library's documents: the model files of the set in force with their pinned digests,
// its tier and the version of the prompt texts, named in the custody log once per change.

#include "custody/Custody.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class SQLConnection;
struct TierModels;

namespace PromptVersion {
// The prompt and schema texts that drive the document readers, in a fixed order.
const std::vector<std::string>& texts();
// The first twelve lowercase hex digits of the digest of the texts joined by NUL.
std::string of(const std::vector<std::string>& texts);
const std::string& current();
} // namespace PromptVersion

// The model set in force, as the custody log records it when documents are saved.
struct ModelManifest {
    std::map<std::string, std::string> fields;
    std::string id;

    bool operator==(const ModelManifest&) const = default;

    // Each file of the set's packs to its pinned digest, or "unpinned".
    static ModelManifest of(const TierModels& models);
    // Adds "tier" and "prompts" to the pins; the id digests the whole map.
    static ModelManifest of(std::map<std::string, std::string> pins, const std::string& tier);

    // The "models" event to append, or none when the newest one already names this manifest.
    std::optional<CustodyEvent> custodyEvent(const SQLConnection& connection) const;
};

} // namespace qor
