#include "QorInference/DirectDownload.h"

#include "QorInference/FileSystemError.h"
#include "QorInference/ModelCatalog.h"
#include "QorInference/ModelStore.h"
#include "QorInference/ModelVerifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace qor {

namespace {

std::filesystem::path partFileOf(const std::filesystem::path& destination) {
    return destination.parent_path() / (destination.filename().string() + ".part");
}

// What libcurl says of a request without a whole reply names hosts, ports and its own terms; the
// person is told what happened instead.
URLReply ask(const URLRequest& request, const std::string& name, std::stop_token stop, std::string room = {}) {
    try {
        return URLSession::data(request, std::move(stop), std::move(room));
    } catch (const URLError& error) {
        if (error.cancelled()) throw;
        if (error.slow())
            throw ModelStoreError("The model server sent " + ModelCatalog::fileInWords(name) +
                                  " too slowly, so the download stopped. Try again later: what came down is kept.");
        throw ModelStoreError("The model server couldn't be reached, or the connection to it broke.");
    }
}

std::int64_t fileLength(int file, const std::string& name) {
    struct stat status {};
    if (::fstat(file, &status) != 0) throw FileSystemError(errno, "Couldn't read " + ModelCatalog::fileInWords(name));
    return status.st_size;
}

// Appends the bytes and starts writing them to the disk at once, so that the flush before the
// file gets its final name has little left to do.
void append(int file, std::int64_t offset, const std::string& bytes, const std::string& name) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw FileSystemError(errno, "Couldn't write " + ModelCatalog::fileInWords(name));
        written += static_cast<std::size_t>(count);
    }
    ::sync_file_range(file, offset, static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
}

// Makes the rename itself survive a crash; a failure leaves either name, never a wrong file.
void syncFolder(const std::filesystem::path& folder) {
    const UniqueFd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle) ::fsync(handle.get());
}

// The ranges of one file on their way, handed over in file order. At most four are fetched at
// once, each on a thread of its own, and the next starts only when the oldest has been handed over
// and its memory handed back, so at most four ranges' worth is held while the file is written.
// The first range that fails stops the others, and its failure is the one the caller sees.
class RangeQueue {
public:
    RangeQueue(const DirectDownload& download, const std::string& name, std::int64_t offset, std::int64_t expected,
               std::stop_token stop)
        : download_(download), name_(name), next_(offset), expected_(expected),
          follow_(std::move(stop), Follow{&stop_}) {}

    ~RangeQueue() {
        stop_.request_stop();
        pending_.clear(); // joins
    }

    // The bytes of the next range in file order; throws the first failure. While it waits, `waiting`
    // is told every quarter of a second how many bytes the ranges in flight hold so far: a range is
    // handed over whole, and a slow connection takes minutes over one.
    std::string next(const std::function<void(std::int64_t arriving)>& waiting = {}) {
        if (stop_.stop_requested()) {
            if (const auto first = failure()) std::rethrow_exception(first);
            throw URLError::cancellation();
        }
        while (pending_.size() < DirectDownload::rangesAtOnce && next_ < expected_) launch();
        if (waiting) {
            while (pending_.front().body.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready)
                waiting(arriving());
        }
        Pending oldest = std::move(pending_.front());
        pending_.pop_front();
        try {
            return oldest.body.get();
        } catch (...) {
            stop_.request_stop();
            if (const auto first = failure()) std::rethrow_exception(first);
            throw;
        }
    }

    // Hands a range's memory on to a later range.
    void recycle(std::string memory) { spare_ = std::move(memory); }

    // The bytes the ranges still in flight hold so far.
    std::int64_t arriving() const {
        std::int64_t bytes = 0;
        for (const Pending& pending : pending_)
            bytes += static_cast<std::int64_t>(pending.arrived->load(std::memory_order_relaxed));
        return bytes;
    }

private:
    struct Follow {
        std::stop_source* source;
        void operator()() const { source->request_stop(); }
    };
    struct Pending {
        std::future<std::string> body;
        // Where it stays while the range moves through the queue.
        std::unique_ptr<std::atomic<std::size_t>> arrived;
        std::jthread worker;
    };

    void launch() {
        const std::int64_t start = next_;
        const std::int64_t length = std::min(expected_ - start, DirectDownload::rangeSize);
        next_ =
            start > std::numeric_limits<std::int64_t>::max() - DirectDownload::rangeSize ? expected_ : start + length;
        std::promise<std::string> promise;
        Pending pending{promise.get_future(), std::make_unique<std::atomic<std::size_t>>(0), {}};
        pending.worker = std::jthread([this, start, length, room = std::move(spare_), promise = std::move(promise),
                                       arrived = pending.arrived.get()]() mutable {
            try {
                promise.set_value(
                    download_.fetchRange(name_, start, length, stop_.get_token(), std::move(room), arrived));
            } catch (const URLError& error) {
                if (!error.cancelled()) record(std::current_exception());
                promise.set_exception(std::current_exception());
            } catch (...) {
                record(std::current_exception());
                promise.set_exception(std::current_exception());
            }
        });
        spare_ = {};
        pending_.push_back(std::move(pending));
    }

    void record(std::exception_ptr error) {
        const std::lock_guard guard(lock_);
        if (!failure_) failure_ = std::move(error);
        stop_.request_stop();
    }

    std::exception_ptr failure() {
        const std::lock_guard guard(lock_);
        return failure_;
    }

    const DirectDownload& download_;
    const std::string& name_;
    std::int64_t next_;
    const std::int64_t expected_;
    std::stop_source stop_;
    std::stop_callback<Follow> follow_;
    std::mutex lock_;
    std::exception_ptr failure_;
    std::string spare_;
    std::deque<Pending> pending_;
};

} // namespace

void waitOrCancel(std::chrono::milliseconds span, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, span, [] { return false; });
    if (stop.stop_requested()) throw URLError::cancellation();
}

std::optional<std::string> DirectDownload::modelsURL() { return modelsURL(QOR_MODELS_URL); }

std::optional<std::string> DirectDownload::modelsURL(std::string_view setting) {
    if (setting.empty()) return std::nullopt;
    return URLSession::parsedURL(setting);
}

std::string DirectDownload::fileURL(const std::string& name) const {
    if (!store_.modelsURL) throw ModelStoreError("This copy has no download address.");
    return URLSession::appendingPathComponent(*store_.modelsURL, name);
}

void DirectDownload::checkStatus(const URLReply& reply, const std::string& name) {
    if (reply.status >= 200 && reply.status <= 299) return;
    if (reply.status == 404 || reply.status == 410)
        throw ModelStoreError("The model server doesn't have " + ModelCatalog::fileInWords(name) + ".");
    throw ModelStoreError("The model server refused " + ModelCatalog::fileInWords(name) + " (HTTP " +
                          std::to_string(reply.status) + ").");
}

// A server that gives no length can't have a file confirmed as whole, so it gets none of ours.
std::int64_t DirectDownload::remoteLength(const std::string& name, std::stop_token stop) const {
    URLRequest request{fileURL(name), URLRequest::Method::head, {}, timeout, std::nullopt};
    const URLReply reply = ask(request, name, std::move(stop));
    checkStatus(reply, name);
    if (reply.expectedContentLength < 0) {
        throw ModelStoreError("The model server didn't give the size of " + ModelCatalog::fileInWords(name) +
                              ", so it couldn't be downloaded whole.");
    }
    return reply.expectedContentLength;
}

std::string DirectDownload::fetchRange(const std::string& name, std::int64_t start, std::int64_t length,
                                       std::stop_token stop, std::string room,
                                       std::atomic<std::size_t>* arrived) const {
    const std::string range = "bytes=" + std::to_string(start) + "-" + std::to_string(start + length - 1);
    URLRequest request{fileURL(name), URLRequest::Method::get,          {{"Range", range}},
                       timeout,       static_cast<std::size_t>(length), {},
                       arrived};
    request.leastBytesPerSecond = store_.leastBytesPerSecond;
    request.slowSpan = store_.slowSpan;
    for (int tries = 1;; ++tries) {
        try {
            URLReply reply = ask(request, name, stop, std::move(room));
            checkStatus(reply, name);
            room = std::move(reply.body);
            if (reply.overlong || room.size() != static_cast<std::size_t>(length)) {
                throw ModelStoreError(ModelCatalog::fileInWords(name, true) + " came down short.");
            }
            return room;
        } catch (const URLError& error) {
            if (error.cancelled() || tries == triesPerRange) throw;
        } catch (const ModelStoreError&) {
            if (tries == triesPerRange) throw;
        }
        waitOrCancel(store_.retryStep * tries, stop);
    }
}

void DirectDownload::verify(const std::filesystem::path& partFile, const std::string& name) const {
    ModelVerifier::Cache noEarlierResults;
    const auto open = [&](const std::string&) {
        UniqueFd file(::open(partFile.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file) throw FileSystemError(errno, "Couldn't open " + ModelCatalog::fileInWords(name));
        return file;
    };
    if (ModelVerifier::badFiles({name}, store_.digests, noEarlierResults, open).empty()) return;
    std::error_code ignored;
    std::filesystem::remove(partFile, ignored);
    throw ModelStoreError(ModelCatalog::fileInWords(name, true) + " arrived damaged. Try again.");
}

void DirectDownload::download(const std::string& name, const DownloadProgress& progress, std::int64_t bytesBefore,
                              double totalBytes, std::stop_token stop) const {
    std::error_code error;
    if (std::filesystem::exists(store_.directory / name, error)) return;
    installPart(name, fetchPart(name, progress, bytesBefore, totalBytes, std::move(stop)));
}

DirectDownload::Part DirectDownload::fetchPart(const std::string& name, const DownloadProgress& progress,
                                               std::int64_t bytesBefore, double totalBytes,
                                               std::stop_token stop) const {
    const auto destination = store_.directory / name;
    std::error_code error;
    if (const auto length = std::filesystem::file_size(destination, error); !error) {
        return {static_cast<std::int64_t>(length), {}};
    }
    std::filesystem::create_directories(store_.directory, error);
    if (error) throw FileSystemError(error.value(), "Couldn't make the folder " + store_.directory.string());
    const auto partFile = partFileOf(destination);
    UniqueFd file(::open(partFile.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!file) throw FileSystemError(errno, "Couldn't open " + ModelCatalog::fileInWords(name));
    const std::int64_t expected = remoteLength(name, stop);
    std::int64_t offset = fileLength(file.get(), name);
    // What an earlier run left is read once, so that the digest is of the whole file.
    ModelVerifier::Sha256 hash;
    hash.addFile(file.get(), offset);
    if (offset < expected) {
        RangeQueue ranges(*this, name, offset, expected, stop);
        const auto arriving = [&](std::int64_t inFlight) {
            progress((static_cast<double>(bytesBefore) + static_cast<double>(offset + inFlight)) / totalBytes);
        };
        while (offset < expected) {
            std::string bytes = progress ? ranges.next(arriving) : ranges.next();
            append(file.get(), offset, bytes, name);
            hash.add(bytes);
            offset += static_cast<std::int64_t>(bytes.size());
            ranges.recycle(std::move(bytes));
            // The later ranges' bytes stay counted, or the count would fall back each time one is written.
            if (progress) arriving(ranges.arriving());
        }
    }
    if (::fsync(file.get()) != 0) throw FileSystemError(errno, "Couldn't save " + ModelCatalog::fileInWords(name));
    Part part{expected, hash.finish() + " " + ModelVerifier::fileStamp(file.get())};
    if (::close(file.release()) != 0) throw FileSystemError(errno, "Couldn't save " + ModelCatalog::fileInWords(name));
    return part;
}

// The data reached the disk before the rename, so no crash leaves an unconfirmed file under the
// final name.
void DirectDownload::installPart(const std::string& name, const Part& fetched) const {
    const auto destination = store_.directory / name;
    const auto part = partFileOf(destination);
    std::error_code error;
    const auto length = std::filesystem::file_size(part, error);
    if (error || static_cast<std::int64_t>(length) != fetched.length) {
        std::filesystem::remove(part, error);
        throw ModelStoreError(ModelCatalog::fileInWords(name, true) + " arrived damaged. Try again.");
    }
    const auto pinned = store_.digests.find(name);
    if (pinned != store_.digests.end()) {
        const UniqueFd file(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file) throw FileSystemError(errno, "Couldn't open " + ModelCatalog::fileInWords(name));
        if (fetched.hashed != pinned->second + " " + ModelVerifier::fileStamp(file.get())) verify(part, name);
    }
    std::filesystem::rename(part, destination, error);
    if (error) throw FileSystemError(error.value(), "Couldn't put " + ModelCatalog::fileInWords(name) + " in place");
    syncFolder(store_.directory);
    if (pinned == store_.digests.end()) return;
    // The rename gave the file a new status-change time, so its stamp is taken under the new name.
    if (const UniqueFd file(::open(destination.c_str(), O_RDONLY | O_CLOEXEC)); file)
        ModelVerifier::remember(name, pinned->second, file.get());
}

void DirectDownload::downloadPacks(const std::vector<std::string>& packs, const DownloadProgress& progress,
                                   std::stop_token stop) const {
    std::vector<std::pair<std::string, std::int64_t>> lengths;
    for (const auto& name : ModelStore::files(packs)) lengths.emplace_back(name, remoteLength(name, stop));
    std::int64_t sum = 0;
    for (const auto& [name, length] : lengths) sum = addLengths(sum, length);
    const double total = std::max<double>(static_cast<double>(sum), 1);
    std::int64_t done = 0;
    for (const auto& [name, length] : lengths) {
        download(name, progress, done, total, stop);
        done = addLengths(done, length);
        if (progress) progress(static_cast<double>(done) / total);
    }
}

} // namespace qor
