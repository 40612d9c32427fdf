/*
 * Answers which packs are in the store's folder and which have digests, and opens model files for
 * reading. Packs are turned into file names through the catalog, and each name is looked up
 * directly under the folder.
 */
#include "QorInference/ModelStore.h"

#include "QorInference/FileSystemError.h"
#include "QorInference/ModelCatalog.h"

#include <fcntl.h>

#include <algorithm>

namespace qor {

namespace {

// With the error code, a path that can't be examined counts as absent instead of throwing.
bool inFolder(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

} // namespace

// Presence is a path test only: nothing is read or hashed. Without a pack service here, a pack
// that is not in the Models folder is missing on either route.
bool ModelStore::isPresent(const std::string& pack) const {
    const auto& names = ModelCatalog::files(pack);
    // all_of is true for an empty list, so without the first test a pack unknown to the catalog
    // would count as present.
    return !names.empty() &&
           std::ranges::all_of(names, [&](const std::string& name) { return inFolder(directory / name); });
}

bool ModelStore::isPinned(const std::string& pack) const {
    const auto& names = ModelCatalog::files(pack);
    return !names.empty() &&
           std::ranges::all_of(names, [&](const std::string& name) { return digests.contains(name); });
}

std::vector<std::string> ModelStore::missingPacks(const std::vector<std::string>& packs) const {
    std::vector<std::string> missing;
    std::ranges::copy_if(packs, std::back_inserter(missing), [&](const std::string& pack) { return !isPresent(pack); });
    return missing;
}

std::vector<UniqueFd> ModelStore::fileHandles(const std::vector<std::string>& names, const std::string&) const {
    std::vector<UniqueFd> handles;
    for (const auto& name : names) {
        const auto path = directory / name;
        if (!inFolder(path)) throw ModelStoreError(ModelCatalog::fileInWords(name, true) + " isn't on this computer.");
        // The handle closes itself if a later name throws, and O_CLOEXEC keeps it out of programs
        // the process starts.
        UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file) throw FileSystemError(errno, "Couldn't open " + ModelCatalog::fileInWords(name));
        handles.push_back(std::move(file));
    }
    return handles;
}

// A file that two of the packs share is listed twice, and an unknown pack adds nothing.
std::vector<std::string> ModelStore::files(const std::vector<std::string>& packs) {
    std::vector<std::string> names;
    for (const auto& pack : packs) {
        const auto& files = ModelCatalog::files(pack);
        names.insert(names.end(), files.begin(), files.end());
    }
    return names;
}

} // namespace qor
