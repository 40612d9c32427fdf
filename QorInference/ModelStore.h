#pragma once

#include "QorInference/AssetAgent.h"
#include "QorInference/DirectDownload.h"
#include "QorInference/ModelFiles.h"

#include <services/UniqueFd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

// Brings the model packs onto this computer, tells which are here, opens their files and takes
// them off again. A default-made store reads the build's settings; tests make their own.
//
// Two routes: the direct download from the build's models address, or, without one, the asset
// packs, which need a signed build: the download agent fetches them from the build's pack address
// and the application checks each file before it takes its final name (AssetAgent). Without a pack
// address, downloads say the packs aren't available. On either route a file under its final name
// in the Models folder counts as here and opens from there.
struct ModelStore {
    std::filesystem::path directory = ModelFiles::directory();
    std::optional<std::string> modelsURL = DirectDownload::modelsURL();
    std::optional<std::string> teamIdentifier = CodeSignature::teamIdentifier();
    std::map<std::string, std::string> digests = ModelFiles::digests();
    std::optional<std::string> packsURL = AssetAgent::packsURL();
    std::filesystem::path agentProgram = AssetAgent::program();
    // The wait after a range's first failed try; each later wait is one step longer.
    std::chrono::milliseconds retryStep{2000};
    // A range that comes slower than this over a minute fails its try (four ranges at once need four
    // times as much), so a server that trickles ends the download with a sentence instead of
    // holding it for days; the ranges that came whole are kept for the next try.
    std::size_t leastBytesPerSecond = 4 * 1024;
    std::chrono::seconds slowSpan{60};

    bool usesDirectDownload() const { return modelsURL.has_value(); }
    // Whether this build can bring packs at all: from its models address, or as a signed build from
    // its pack address. Without either, files put into the Models folder by hand are the only way.
    bool canDownload() const { return usesDirectDownload() || (teamIdentifier && packsURL); }
    // Whether every file of the pack has a pinned digest, so that a check can prove it.
    bool isPinned(const std::string& pack) const;
    bool isPresent(const std::string& pack) const;
    // The packs that are not here, in the given order.
    std::vector<std::string> missingPacks(const std::vector<std::string>& packs) const;
    // One open read handle per name, in order; the first failure closes those opened before it.
    std::vector<UniqueFd> fileHandles(const std::vector<std::string>& names, const std::string& pack) const;

    // The bytes the packs take to download, all of their files counted.
    std::int64_t downloadSize(const std::vector<std::string>& packs, std::stop_token stop = {}) const;
    // Makes every pack present. Whatever was finished stays when it fails or is stopped.
    void ensure(const std::vector<std::string>& packs, const DownloadProgress& progress,
                std::stop_token stop = {}) const;
    void remove(const std::vector<std::string>& packs) const;
    // Free bytes on the disk of the Models folder; 0 when that can't be read.
    std::int64_t availableCapacity() const;

    // The files of the packs, pack by pack, each pack's in catalog order.
    static std::vector<std::string> files(const std::vector<std::string>& packs);
};

} // namespace qor
