#pragma once

#include <map>
#include <string>

namespace qor {

// The model set in force, as the custody log records it when documents are saved.
struct ModelManifest {
    std::map<std::string, std::string> fields;
    std::string id;

    bool operator==(const ModelManifest&) const = default;
};

} // namespace qor
