#pragma once

// Model files whose answers a test sets: which packs are here, the size and free space, which
// operation fails and how, and gates that hold a download or a check until the test releases it.

#include "models/ModelsModel.h"

#include <QorInference/ModelFiles.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qor::test {

class ScriptedModelFiles final : public ModelFilesBackend {
public:
    mutable std::set<std::string> here;
    std::int64_t size = 30'000'000'000;
    std::int64_t space = 100'000'000'000;
    // "size", "download", "check" or "remove": that operation fails with `failure`.
    std::string failing;
    std::string failure = "The network connection was lost.";
    std::vector<std::string> badPacks;
    // A download brings the packs back still damaged.
    bool stillDamaged = false;
    // A build without a models address or pack route.
    bool downloadsHere = true;
    // Packs with a file whose digest the build does not know.
    std::vector<std::string> unpinnedPacks;
    // The Models folder; none keeps the model from looking at a folder.
    std::filesystem::path place;
    bool holdDownloads = false;
    bool holdChecks = false;

    mutable std::atomic<int> checks{0};
    mutable std::atomic<int> sizeQueries{0};
    mutable std::vector<std::vector<std::string>> downloads;
    mutable std::vector<std::vector<std::string>> removals;
    mutable std::atomic<bool> downloadWaiting{false};
    mutable std::atomic<bool> checkWaiting{false};

    void bringAll() {
        const std::lock_guard guard(lock);
        for (const auto& pack : ModelsModel::modelSet()) here.insert(pack);
    }
    // Lets the held operation go on.
    void release() {
        const std::lock_guard guard(lock);
        ++releases;
        wake.notify_all();
    }

    std::vector<std::string> missing(const std::vector<std::string>& packs) const override {
        const std::lock_guard guard(lock);
        std::vector<std::string> absent;
        std::ranges::copy_if(packs, std::back_inserter(absent), [&](const auto& pack) { return !here.contains(pack); });
        return absent;
    }
    std::int64_t availableSpace() const override { return space; }
    std::filesystem::path folder() const override { return place; }
    bool canDownload() const override { return downloadsHere; }
    std::vector<std::string> unpinned(const std::vector<std::string>& packs) const override {
        std::vector<std::string> unproved;
        std::ranges::copy_if(packs, std::back_inserter(unproved), [&](const auto& pack) {
            return std::ranges::find(unpinnedPacks, pack) != unpinnedPacks.end();
        });
        return unproved;
    }
    std::int64_t downloadSize(const std::vector<std::string>&, std::stop_token) const override {
        ++sizeQueries;
        failIf("size");
        return size;
    }
    void download(const std::vector<std::string>& packs, const DownloadProgress& progress,
                  std::stop_token) const override {
        {
            const std::lock_guard guard(lock);
            downloads.push_back(packs);
        }
        if (holdDownloads) hold(downloadWaiting);
        failIf("download");
        progress(1);
        const std::lock_guard guard(lock);
        for (const auto& pack : packs) here.insert(pack);
    }
    void remove(const std::vector<std::string>& packs) const override {
        failIf("remove");
        const std::lock_guard guard(lock);
        removals.push_back(packs);
        for (const auto& pack : packs) here.erase(pack);
    }
    std::vector<std::string> damagedPacks(const std::vector<std::string>& packs) const override {
        ++checks;
        if (holdChecks) hold(checkWaiting);
        failIf("check");
        const std::lock_guard guard(lock);
        std::vector<std::string> bad;
        std::ranges::copy_if(packs, std::back_inserter(bad), [&](const auto& pack) {
            return std::ranges::find(badPacks, pack) != badPacks.end() &&
                   (stillDamaged || std::ranges::find(removals, std::vector<std::string>{pack}) == removals.end());
        });
        return bad;
    }

private:
    void failIf(const char* operation) const {
        if (failing == operation) throw ModelStoreError(failure);
    }
    void hold(std::atomic<bool>& waiting) const {
        std::unique_lock guard(lock);
        waiting = true;
        wake.wait(guard, [&] { return releases > taken; });
        ++taken;
        waiting = false;
    }

    mutable std::mutex lock;
    mutable std::condition_variable wake;
    int releases = 0;
    mutable int taken = 0;
};

} // namespace qor::test
