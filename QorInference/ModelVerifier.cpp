/*
 * Checks model files against expected digests, hashing a file only when the cache has no matching
 * entry for it. A verification loads the cache from the user defaults, opens each file that has an
 * expected digest, and compares its cached entry with that digest plus the file's current stamp.
 * On a mismatch the contents are hashed, and the entry is rewritten or dropped. Both the stamp and
 * the hash go through one open descriptor, so they describe the same file even if its path is
 * replaced meanwhile.
 */
#include "QorInference/ModelVerifier.h"

#include "QorInference/FileSystemError.h"
#include "QorInference/ModelCatalog.h"
#include "QorInference/ModelStore.h"
#include "QorInference/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace qor {

namespace ModelVerifier {

namespace {

Cache storedCache(const UserDefaults& defaults) {
    const Json stored = defaults.value(cacheKey);
    Cache cache;
    if (!stored.is_object()) return cache;
    for (const auto& [name, entry] : stored.items()) {
        // One entry that isn't text discards the whole cache, which costs only fresh hashing.
        if (!entry.is_string()) return {};
        cache[name] = entry.get<std::string>();
    }
    return cache;
}

void store(UserDefaults& defaults, const Cache& cache) {
    Json object = Json::object();
    for (const auto& [name, entry] : cache) object[name] = entry;
    defaults.setValue(cacheKey, object);
}

} // namespace

std::vector<std::string> verify(const ModelStore& modelStore, const std::vector<std::string>& packs) {
    const auto defaults = UserDefaults::standard();
    Cache cache = storedCache(*defaults);
    std::vector<std::string> bad;
    try {
        for (const auto& pack : packs) {
            const auto open = [&](const std::string& name) { return openFile(modelStore, name, pack); };
            // A pack is listed once however many of its files are bad.
            if (!badFiles(ModelCatalog::files(pack), modelStore.digests, cache, open).empty()) bad.push_back(pack);
        }
    } catch (...) {
        store(*defaults, cache);
        throw;
    }
    store(*defaults, cache);
    return bad;
}

std::vector<std::string> badFiles(const std::vector<std::string>& names,
                                  const std::map<std::string, std::string>& digests, Cache& cache, const Opener& open) {
    std::vector<std::string> bad;
    for (const auto& name : names) {
        const auto expected = digests.find(name);
        if (expected == digests.end()) continue;
        const UniqueFd file = open(name);
        // Holds digest and stamp together, so a change in either misses the cache. The stamp is
        // taken before hashing: if the file changes during the read, the stored entry is already
        // outdated and the next check reads again.
        const std::string entry = expected->second + " " + fileStamp(file.get());
        if (const auto cached = cache.find(name); cached != cache.end() && cached->second == entry) continue;
        if (sha256(file.get()) == expected->second) {
            cache[name] = entry;
            continue;
        }
        cache.erase(name);
        bad.push_back(name);
    }
    return bad;
}

UniqueFd openFile(const ModelStore& store, const std::string& name, const std::string& pack) {
    auto handles = store.fileHandles({name}, pack);
    if (handles.empty()) throw ModelStoreError(ModelCatalog::fileInWords(name, true) + " isn't on this computer.");
    return std::move(handles.front());
}

std::string fileStamp(int file) {
    struct stat status {};
    if (::fstat(file, &status) != 0) throw ModelStoreError("Can't read a model file's details.");
    // The nanoseconds aren't zero-padded: 7 s and 5 ns give "7.5". That is enough because stamps
    // are only compared for equality.
    return std::to_string(status.st_size) + " " + std::to_string(status.st_ctim.tv_sec) + "." +
           std::to_string(status.st_ctim.tv_nsec) + " " + std::to_string(status.st_ino);
}

void remember(const std::string& name, const std::string& digest, int file) {
    const auto defaults = UserDefaults::standard();
    Cache cache = storedCache(*defaults);
    // Must match the text badFiles builds, character for character, or the next check falls back
    // to a full read.
    cache[name] = digest + " " + fileStamp(file);
    store(*defaults, cache);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

void Sha256::add(std::string_view bytes) { EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()); }

void Sha256::addFile(int file, std::int64_t length) {
    ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::string piece(readSize, '\0');
    for (std::int64_t offset = 0; offset < length;) {
        // The last read is cut to what remains: a length of 20 MiB is read as 16 MiB, then 4 MiB.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - offset, readSize));
        // Reads at an explicit offset, so the descriptor's own position neither matters nor moves.
        // A short read just advances by what came.
        const ssize_t count = ::pread(file, piece.data(), want, offset);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw FileSystemError(errno, "Couldn't read a model file");
        if (count == 0) break;
        add({piece.data(), static_cast<std::size_t>(count)});
        offset += count;
    }
}

std::string Sha256::finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Sets size to 32 for SHA-256, less than the buffer holds, so only those bytes become text.
    EVP_DigestFinal_ex(context_.get(), digest, &size);
    return hex({digest, size});
}

std::string sha256(int file) {
    Sha256 hash;
    hash.addFile(file, std::numeric_limits<std::int64_t>::max());
    return hash.finish();
}

std::string hex(std::span<const unsigned char> digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        // High half first: 0x3F becomes "3f".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xF]);
    }
    return text;
}

} // namespace ModelVerifier

} // namespace qor
