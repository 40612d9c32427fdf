#pragma once

#include <platform/URLSession.h>
#include <services/UniqueFd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct ModelStore;

// Waits the span on the monotonic clock; a stop request ends the wait with URLError::cancellation().
void waitOrCancel(std::chrono::milliseconds span, std::stop_token stop);

// Takes the fraction of the whole request that is done.
using DownloadProgress = std::function<void(double fraction)>;

// The sum of two lengths a server gave, held at the largest value rather than overflowing.
inline std::int64_t addLengths(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

// The model files fetched over HTTP from the build's models address into the Models folder: each
// file in 64 MiB byte ranges, at most four at a time, appended in file order to "<name>.part"
// beside its final name, so the part file always holds a prefix of the remote file and a later
// call resumes from its length; a failure loses at most the four ranges in flight. A file takes
// its final name only once its length, and its digest where one is pinned, are confirmed.
//
// Calls block their thread; each range runs on a thread of its own. A stop request ends the
// ranges in flight and any wait between tries with URLError::cancellation().
class DirectDownload {
public:
    static constexpr std::int64_t rangeSize = 64 * 1024 * 1024;
    static constexpr int rangesAtOnce = 4;
    static constexpr int triesPerRange = 6;
    static constexpr std::chrono::seconds timeout{60};

    // The build's models address, the build setting QOR_MODELS_URL, when it is usable.
    static std::optional<std::string> modelsURL();
    // A setting is usable when it is not empty and parses as an HTTP or HTTPS address.
    static std::optional<std::string> modelsURL(std::string_view setting);

    explicit DirectDownload(const ModelStore& store) : store_(store) {}

    // The models address with the file name as its last path component.
    std::string fileURL(const std::string& name) const;
    // Passes an HTTP status from 200 to 299.
    static void checkStatus(const URLReply& reply, const std::string& name);
    // The file's length as the server's reply to HEAD gives it.
    std::int64_t remoteLength(const std::string& name, std::stop_token stop = {}) const;
    // The bytes of one range, tried up to six times with growing waits, received into `room`'s memory,
    // with the bytes of the try under way counted into `arrived` as they come.
    std::string fetchRange(const std::string& name, std::int64_t start, std::int64_t length, std::stop_token stop = {},
                           std::string room = {}, std::atomic<std::size_t>* arrived = nullptr) const;
    // Checks a finished part file against the pinned digest, deleting it when it differs.
    void verify(const std::filesystem::path& partFile, const std::string& name) const;
    // Brings one file into the Models folder; progress gets (bytesBefore + bytes so far) / totalBytes,
    // the bytes of the ranges on their way counted as they arrive, on the calling thread.
    void download(const std::string& name, const DownloadProgress& progress, std::int64_t bytesBefore,
                  double totalBytes, std::stop_token stop = {}) const;
    // A part file as it was written: its length and "<sha256> <file stamp>", hashed on the way in,
    // so that installing it reads it again only when it changed since. `hashed` is empty for a
    // file that was already under its final name.
    struct Part {
        std::int64_t length = 0;
        std::string hashed;
    };
    // The first half of a download: brings the file's bytes into "<name>.part", on the disk.
    Part fetchPart(const std::string& name, const DownloadProgress& progress, std::int64_t bytesBefore,
                   double totalBytes, std::stop_token stop = {}) const;
    // The second half: gives a whole part file its final name once its length, and its digest
    // where one is pinned, are confirmed; a part file that fails either is deleted. The digest
    // confirmed is remembered for the file under its final name.
    void installPart(const std::string& name, const Part& part) const;
    // Brings every file of the packs, one after another, with progress over all their bytes.
    void downloadPacks(const std::vector<std::string>& packs, const DownloadProgress& progress,
                       std::stop_token stop = {}) const;

private:
    const ModelStore& store_;
};

} // namespace qor
