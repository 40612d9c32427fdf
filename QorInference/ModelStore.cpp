#include "QorInference/ModelStore.h"

#include "QorInference/FileSystemError.h"
#include "QorInference/ModelCatalog.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>

namespace qor {

namespace {

constexpr char kNeedsSignedBuild[] = "Model downloads need a signed build.";
constexpr char kNoAssetPacks[] = "Model packs aren't available on this computer.";

// The asset-pack route: a signed build is needed first, then an address to fetch the packs from.
void refuseAssetPacks(const ModelStore& store, const std::vector<std::string>& packs) {
    if (!store.teamIdentifier) throw ModelStoreError(kNeedsSignedBuild);
    if (!packs.empty() && !store.packsURL) throw ModelStoreError(kNoAssetPacks);
}

bool inFolder(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

} // namespace

// Presence is a path test only: nothing is read or hashed. Without a pack service here, a pack
// that is not in the Models folder is missing on either route.
bool ModelStore::isPresent(const std::string& pack) const {
    const auto& names = ModelCatalog::files(pack);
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
        UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file) throw FileSystemError(errno, "Couldn't open " + ModelCatalog::fileInWords(name));
        handles.push_back(std::move(file));
    }
    return handles;
}

std::vector<std::string> ModelStore::files(const std::vector<std::string>& packs) {
    std::vector<std::string> names;
    for (const auto& pack : packs) {
        const auto& files = ModelCatalog::files(pack);
        names.insert(names.end(), files.begin(), files.end());
    }
    return names;
}

std::int64_t ModelStore::downloadSize(const std::vector<std::string>& packs, std::stop_token stop) const {
    ModelStore source = *this;
    if (!usesDirectDownload()) {
        refuseAssetPacks(*this, packs);
        source.modelsURL = packsURL;
    }
    const DirectDownload direct(source);
    std::int64_t total = 0;
    for (const auto& name : files(packs)) total = addLengths(total, direct.remoteLength(name, stop));
    return total;
}

void ModelStore::ensure(const std::vector<std::string>& packs, const DownloadProgress& progress,
                        std::stop_token stop) const {
    if (usesDirectDownload()) return DirectDownload(*this).downloadPacks(packs, progress, std::move(stop));
    refuseAssetPacks(*this, packs);
    AssetAgent::fetch(*this, packs, progress, std::move(stop));
}

// A file shared with a pack that stays is deleted all the same; that pack is then missing.
void ModelStore::remove(const std::vector<std::string>& packs) const {
    if (!usesDirectDownload()) refuseAssetPacks(*this, packs);
    const auto names = files(packs);
    std::error_code ignored;
    for (const auto& name : names) std::filesystem::remove(directory / name, ignored);
    for (const auto& name : names) std::filesystem::remove(directory / (name + ".part"), ignored);
}

// The folder may not exist yet: its nearest existing parent is on the same disk.
std::int64_t ModelStore::availableCapacity() const {
    std::filesystem::path folder = std::filesystem::absolute(directory);
    struct statvfs disk {};
    while (::statvfs(folder.c_str(), &disk) != 0) {
        if (folder == folder.root_path()) return 0;
        folder = folder.parent_path();
    }
    return static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
}

} // namespace qor
