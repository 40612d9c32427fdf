/*
 * Runs the download agent's one pass from command line to final status. The arguments become a
 * store, a run name and a list of packs; the run then takes the folder's lock, learns each file's
 * length and fetches the files one after another. One status object gathers lengths, arrived bytes
 * and hashes, and is written out whole at each stage, so a reader of the folder follows the run
 * through it alone.
 */
#include "assets-extension/QuorrelAssetsExtension.h"

#include <QorInference/AssetAgent.h>
#include <QorInference/ModelStore.h>
#include <services/UserFacingError.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string_view>

namespace qor {

bool QuorrelAssetsExtension::shouldDownload(const std::string&) { return true; }

bool QuorrelAssetsExtension::run(const ModelStore& store, const std::string& runName,
                                 const std::vector<std::string>& packs) {
    std::error_code error;
    std::filesystem::create_directories(store.directory, error);
    // Held until the function returns, so the closing status is written before another agent can
    // take the lock.
    const UniqueFd held = AssetAgent::takeLock(store.directory);
    if (!held) return false;
    AssetAgent::Status status{runName, AssetAgent::Status::State::running, static_cast<long>(::getpid()), {}, {}, {},
                              {}};
    try {
        AssetAgent::writeStatus(store.directory, status);
        std::vector<std::string> wanted;
        std::ranges::copy_if(packs, std::back_inserter(wanted), shouldDownload);
        const DirectDownload direct(store);
        // All lengths are in the status before the first fetch, so progress can be measured
        // against the whole from the start.
        for (const auto& name : ModelStore::files(wanted)) status.files[name] = direct.remoteLength(name);
        AssetAgent::writeStatus(store.directory, status);
        // The bytes as they arrive, told at most four times a second: the application shows them.
        auto toldAt = std::chrono::steady_clock::now();
        for (const auto& name : ModelStore::files(wanted)) {
            const auto arrived = [&](double bytes) {
                status.arrived[name] = static_cast<std::int64_t>(bytes);
                const auto now = std::chrono::steady_clock::now();
                // The count in memory is already updated: bytes arriving 100 ms after a write wait
                // for a later one, at the latest the closing write.
                if (now - toldAt < std::chrono::milliseconds(250)) return;
                toldAt = now;
                try {
                    AssetAgent::writeStatus(store.directory, status);
                } catch (const std::exception& failure) {
                    // The count is only shown; the download goes on without it.
                    std::fprintf(stderr, "quorrel-assets: %s\n", failure.what());
                }
            };
            const DirectDownload::Part part = direct.fetchPart(name, arrived, 0, 1);
            if (!part.hashed.empty()) status.hashed[name] = part.hashed;
        }
        status.state = AssetAgent::Status::State::done;
    } catch (const std::exception& failure) {
        status.state = AssetAgent::Status::State::failed;
        // The application shows the message as it stands: the failure's sentence, never its inner text.
        const auto* told = dynamic_cast<const UserFacingError*>(&failure);
        const auto sentence = told ? told->userDescription() : std::nullopt;
        status.message = sentence.value_or("The download agent stopped on an error of its own.");
        if (!sentence) std::fprintf(stderr, "quorrel-assets: %s\n", failure.what());
    }
    // Reached after success and failure alike; if this write fails too, only the error output
    // tells of it.
    try {
        AssetAgent::writeStatus(store.directory, status);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quorrel-assets: %s\n", failure.what());
    }
    // True means the lock was held and the run ended, even if its state is failed.
    return true;
}

int QuorrelAssetsExtension::main(int argc, char** argv) {
    ModelStore store;
    store.digests.clear();
    std::string runName;
    std::vector<std::string> packs;
    bool folderGiven = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view word = argv[index];
        // An option that comes last has no value and falls through to the unknown argument branch:
        // a final "--run" ends with 2.
        const bool hasValue = index + 1 < argc;
        if (word == "--folder" && hasValue) {
            store.directory = argv[++index];
            folderGiven = true;
        } else if (word == "--address" && hasValue) {
            store.modelsURL = DirectDownload::modelsURL(argv[++index]);
        } else if (word == "--run" && hasValue) {
            runName = argv[++index];
        } else if (word == "--") {
            // With argc 8 and "--" at index 5, the packs are argv[6] and argv[7], even if they
            // begin with dashes.
            packs.assign(argv + index + 1, argv + argc);
            break;
        } else {
            std::fprintf(stderr, "quorrel-assets: unknown argument %s\n", argv[index]);
            return 2;
        }
    }
    if (!folderGiven || runName.empty()) {
        std::fprintf(stderr, "usage: quorrel-assets --folder <folder> --address <url> --run <name> -- <pack>...\n");
        return 2;
    }
    run(store, runName, packs);
    return 0;
}

} // namespace qor
