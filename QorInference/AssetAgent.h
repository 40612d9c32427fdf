#pragma once

#include "QorInference/DirectDownload.h"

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

struct ModelStore;

// The model packs' download agent, quorrel-assets, and the application's side of it. The agent
// fetches the files of the packs it is given from the build's pack address into part files in the
// Models folder, resuming each from its length, and goes on after the application quits. One runs
// at a time: it holds a lock on a file in the Models folder while it works, and an agent that finds
// the lock taken leaves at once. It keeps nothing of its own between runs; it reports through a
// status file beside the lock, which it replaces whole. Part files take their final names only in
// the application, once its SHA-256 check passes, so a pack under its final names is one the
// application has checked.
namespace AssetAgent {

inline constexpr char lockName[] = ".quorrel-assets.lock";
inline constexpr char statusName[] = ".quorrel-assets.status";
// How long the application waits for an agent it started to take the lock and report.
inline constexpr std::chrono::seconds startWait{30};

// What the agent last reported.
struct Status {
    enum class State { running, done, failed };
    std::string run;
    State state = State::running;
    long pid = 0;
    // File name to its length, once the agent has asked the server for every one.
    std::map<std::string, std::int64_t> files;
    // File name to "<sha256> <file stamp>" of its part file, once the agent has written it whole.
    std::map<std::string, std::string> hashed;
    std::string message;
    // File name to the bytes of it received so far, in its part file or on their way to it, as the
    // agent counted them last: a range reaches the part file only whole.
    std::map<std::string, std::int64_t> arrived;
};

// The build's pack address, the build setting QOR_PACKS_URL, when it is usable.
std::optional<std::string> packsURL();
// quorrel-assets beside the running program.
std::filesystem::path program();

std::optional<Status> readStatus(const std::filesystem::path& folder);
void writeStatus(const std::filesystem::path& folder, const Status& status);
// Some process holds the agent's lock on the folder.
bool isRunning(const std::filesystem::path& folder);

// The agent's lock on the folder, held while the returned file stays open; none when another
// process holds it.
UniqueFd takeLock(const std::filesystem::path& folder);
// The arguments the agent is started with, after its program.
std::vector<std::string> arguments(const ModelStore& store, const std::string& runName,
                                   const std::vector<std::string>& packs);

// Starts the agent on its own: as a transient unit of the user's service manager where one runs,
// else in a session of its own, so that it outlives the application either way.
void launch(const ModelStore& store, const std::string& runName, const std::vector<std::string>& packs);

// The application's side of a download: starts an agent for the packs whose files are not in
// place (after any agent already at work has finished), follows its part files for progress, and
// once it has fetched everything checks and installs each file. Throws the agent's failure, or
// what the check found. A stop ends the following at once with URLError::cancellation(); the agent
// goes on.
void fetch(const ModelStore& store, const std::vector<std::string>& packs, const DownloadProgress& progress,
           std::stop_token stop = {});

} // namespace AssetAgent

} // namespace qor
