#include "database/SealedFile.h"

#include "base/LowerHex.h"
#include "services/UniqueFd.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/mman.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace qor {

namespace detail {
int (*syncDescriptor)(int fd) = ::fsync;
}

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() { return CipherContext(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free); }

std::vector<std::uint8_t> associatedData(const std::string& identity, std::uint64_t index, bool last) {
    std::vector<std::uint8_t> data(identity.begin(), identity.end());
    for (int shift = 56; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(index >> shift));
    data.push_back(last ? 1 : 0);
    return data;
}

// Reads up to size bytes at offset, fewer only at the end of the file.
std::size_t readFullyAt(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t offset, const fs::path& path) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("can't read", path);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void writeFully(int fd, const std::uint8_t* buffer, std::size_t size, const fs::path& path) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("can't write", path);
        done += static_cast<std::size_t>(n);
    }
}

// Chunks on their way at once. Chunks are sealed, opened and written on threads of their own:
// enough in flight keep the digest (the one step that can't be shared out) busy while chunks are
// sealed and written. Writing holds one chunk of memory for each.
constexpr std::size_t chunksInFlight = 8;

// Seals size plain bytes that sit in place of the ciphertext into box: nonce | ciphertext | tag.
bool sealInPlace(const SymmetricKey& key, std::uint8_t* box, std::size_t size, const std::vector<std::uint8_t>& aad) {
    const CipherContext context = newContext();
    std::uint8_t* nonce = box;
    std::uint8_t* cipher = nonce + SealedFile::nonceSize;
    std::uint8_t* tag = cipher + size;
    int length = 0;
    return context && RAND_bytes(nonce, SealedFile::nonceSize) == 1 &&
           EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
           EVP_EncryptUpdate(context.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
           EVP_EncryptUpdate(context.get(), cipher, &length, cipher, static_cast<int>(size)) == 1 &&
           EVP_EncryptFinal_ex(context.get(), cipher + length, &length) == 1 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, SealedFile::tagSize, tag) == 1;
}

// Opens size bytes of ciphertext in place; false when anything about the box is wrong.
bool openInPlace(const SymmetricKey& key, const std::uint8_t* nonce, std::uint8_t* text, std::size_t size,
                 std::uint8_t* tag, const std::vector<std::uint8_t>& aad) {
    const CipherContext context = newContext();
    int length = 0;
    return context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
           EVP_DecryptUpdate(context.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
           EVP_DecryptUpdate(context.get(), text, &length, text, static_cast<int>(size)) == 1 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, SealedFile::tagSize, tag) == 1 &&
           EVP_DecryptFinal_ex(context.get(), text + length, &length) == 1;
}

// An empty buffer with room for size bytes. Large ones ask for huge pages before their first touch:
// faulting in hundreds of MiB page by page costs more than decrypting them.
std::vector<std::uint8_t> largeBuffer(std::size_t size) {
    constexpr std::uintptr_t hugePage = 2u << 20;
    std::vector<std::uint8_t> buffer;
    buffer.reserve(size);
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(hugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // The pages of a large buffer are then made present by several threads at once, each for its
    // share, so that the one thread that grows it chunk by chunk no longer faults every page in alone.
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t end = (begin + size) & ~(page - 1);
    if (size >= 2 * chunksInFlight * hugePage && end > start) {
        const std::uintptr_t share = ((end - start) / chunksInFlight + page - 1) & ~(page - 1);
        std::vector<std::future<void>> populated;
        for (std::uintptr_t at = start; at < end; at += share)
            populated.push_back(std::async(std::launch::async, [at, length = std::min(share, end - at)] {
                ::madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE); // older systems: faulted as used
            }));
        for (auto& range : populated) range.get();
    }
    return buffer;
}

class Digest {
public:
    Digest() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is unavailable");
    }
    void add(const std::uint8_t* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
    std::string hex() {
        std::uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), digest, &length);
        return lowerHex(digest, length);
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

std::shared_future<void> readyFuture() {
    std::promise<void> ready;
    ready.set_value();
    return ready.get_future().share();
}

// One chunk on its way to the file: read into the place of its ciphertext, then hashed, sealed in
// place and written.
struct SealSlot {
    std::unique_ptr<std::uint8_t[]> box = std::make_unique_for_overwrite<std::uint8_t[]>(SealedFile::sealedChunkSize);
    std::size_t size = 0;
    std::shared_future<void> written; // ready once the chunk is on its way no more; holds its failure

    std::uint8_t* plain() { return box.get() + SealedFile::nonceSize; }
    std::size_t sealedSize() const { return size + SealedFile::nonceSize + SealedFile::tagSize; }
};

// Seals and writes chunks on threads of their own while the next ones are read and hashed. The
// digest runs where the chunks are read, on one thread that no hand-off holds up, each chunk
// hashed while it is fresh in the cache; the file still takes the chunks in order.
class SealPipeline {
public:
    SealPipeline(const SymmetricKey& key, int fd, const fs::path& partial, std::string sealFailure)
        : key_(key), fd_(fd), partial_(partial), sealFailure_(std::move(sealFailure)) {}
    // Every chunk started is done before its slot or the file goes away, failures included.
    ~SealPipeline() { written_.wait(); }

    void start(SealSlot& slot, std::vector<std::uint8_t> aad) {
        digest_.add(slot.plain(), slot.size);
        auto sealed = std::async(std::launch::async, [this, &slot, aad = std::move(aad)] {
            return sealInPlace(key_, slot.box.get(), slot.size, aad);
        });
        written_ =
            std::async(std::launch::async, [this, &slot, before = written_, sealed = std::move(sealed)]() mutable {
                const bool ok = sealed.get(); // first, so that a finished chunk leaves no thread behind
                before.get();
                if (!ok) throw SealedFileError(sealFailure_);
                writeFully(fd_, slot.box.get(), slot.sealedSize(), partial_);
                // Put the chunk on its way to the disk now: the flush at the end then has little left.
                ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
            }).share();
        slot.written = written_;
    }

    // Waits for the last chunk; the first failure of any chunk is thrown here.
    std::string finish() {
        written_.get();
        return digest_.hex();
    }

private:
    const SymmetricKey& key_;
    const int fd_;
    const fs::path& partial_;
    const std::string sealFailure_;
    Digest digest_;
    std::shared_future<void> written_ = readyFuture();
};

// Reads the sealed chunk at offset, its ciphertext straight into text, and opens it there.
bool openChunkAt(int fd, const fs::path& path, std::uint64_t offset, std::uint8_t* text, std::size_t textSize,
                 const SymmetricKey& key, const std::vector<std::uint8_t>& aad) {
    constexpr std::size_t nonceSize = SealedFile::nonceSize, tagSize = SealedFile::tagSize;
    std::uint8_t nonce[nonceSize], tag[tagSize];
    return readFullyAt(fd, nonce, nonceSize, offset, path) == nonceSize &&
           readFullyAt(fd, text, textSize, offset + nonceSize, path) == textSize &&
           readFullyAt(fd, tag, tagSize, offset + nonceSize + textSize, path) == tagSize &&
           openInPlace(key, nonce, text, textSize, tag, aad);
}

// Flushes the folder, so that a name just given in it survives a power loss.
void syncFolder(const fs::path& folder) {
    FileDescriptor descriptor{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (descriptor.fd < 0) fail("can't open", folder);
    if (detail::syncDescriptor(descriptor.fd) != 0) fail("can't flush", folder);
}

} // namespace

void SealedFile::flushFolder(const fs::path& folder) { syncFolder(folder); }

void SealedFile::write(const fs::path& source, const fs::path& destination, const std::string& identity,
                       const SymmetricKey& key, FolderFlush flush) {
    const fs::path partial = fs::path(destination) += ".partial";
    std::error_code ignored;
    fs::remove(partial, ignored);
    FileDescriptor out{::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (out.fd < 0) throw SealedFileError("can't write " + partial.filename().string());
    // A write that fails part of the way leaves no half-sealed file behind.
    struct RemovedUnlessKept {
        const fs::path& path;
        bool kept = false;
        ~RemovedUnlessKept() {
            std::error_code error;
            if (!kept) fs::remove(path, error);
        }
    } cleanup{partial};
    FileDescriptor in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) fail("can't open", source);
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::array<SealSlot, chunksInFlight> slots;
    SealPipeline pipeline(key, out.fd, partial, "can't seal " + source.filename().string());
    slots[0].size = readFullyAt(in.fd, slots[0].plain(), chunkSize, 0, source);
    std::uint64_t index = 0;
    for (bool last = false; !last; ++index) {
        SealSlot& current = slots[index % chunksInFlight];
        SealSlot& next = slots[(index + 1) % chunksInFlight];
        if (next.written.valid()) next.written.get();
        // A chunk is the last one when the source ends with it or right after it.
        next.size = current.size == chunkSize
                        ? readFullyAt(in.fd, next.plain(), chunkSize, (index + 1) * chunkSize, source)
                        : 0;
        last = next.size == 0;
        pipeline.start(current, associatedData(identity, index, last));
    }
    const std::string digest = pipeline.finish();
    if (detail::syncDescriptor(out.fd) != 0) fail("can't flush", partial);
    if (digest != identity)
        throw SealedSourceChanged(source.filename().string() + " changed while it was being copied");
    fs::rename(partial, destination);
    cleanup.kept = true;
    // The file is whole under its name; the write is done once the folder holds that name for good.
    if (flush == FolderFlush::now) syncFolder(fs::absolute(destination).parent_path());
}

namespace {

// A sealed file opened for reading, its size checked before anything is made for its bytes.
struct SealedInput {
    FileDescriptor in;
    std::size_t chunks = 0;
    std::size_t plainSize = 0;
};

SealedInput openSealed(const fs::path& file) {
    SealedInput sealed{{::open(file.c_str(), O_RDONLY | O_CLOEXEC)}};
    if (sealed.in.fd < 0) fail("can't open", file);
    struct stat info {};
    if (::fstat(sealed.in.fd, &info) != 0) fail("can't read", file);
    // A folder or other non-file in a sealed file's place holds no document.
    if (!S_ISREG(info.st_mode)) throw SealedFileError(sealedFileDamagedText);
    const auto size = static_cast<std::size_t>(info.st_size);
    // A size no document has is refused before any room is made for it.
    if (!SealedFile::hasSealedSize(size)) throw SealedFileError(sealedFileDamagedText);
    sealed.chunks = size == 0 ? 1 : (size + SealedFile::sealedChunkSize - 1) / SealedFile::sealedChunkSize;
    sealed.plainSize = size - sealed.chunks * (SealedFile::nonceSize + SealedFile::tagSize);
    return sealed;
}

// Chunks are read and opened on threads of their own, each straight into its place, which
// `place(index, size)` makes ready: the file is never held twice.
template <class Place>
void openChunks(const SealedInput& sealed, const fs::path& file, const std::string& identity, const SymmetricKey& key,
                Place place) {
    std::array<std::future<bool>, chunksInFlight> opened;
    const auto failed = [](std::future<bool>& chunk) { return chunk.valid() && !chunk.get(); };
    for (std::uint64_t index = 0; index < sealed.chunks; ++index) {
        std::future<bool>& chunk = opened[index % chunksInFlight];
        if (failed(chunk)) throw SealedFileError(sealedFileDamagedText);
        const std::size_t textSize =
            std::min(SealedFile::chunkSize, sealed.plainSize - std::size_t(index) * SealedFile::chunkSize);
        chunk = std::async(std::launch::async, openChunkAt, sealed.in.fd, std::cref(file),
                           index * SealedFile::sealedChunkSize, place(index, textSize), textSize, std::cref(key),
                           associatedData(identity, index, index + 1 == sealed.chunks));
    }
    for (std::future<bool>& chunk : opened)
        if (failed(chunk)) throw SealedFileError(sealedFileDamagedText);
}

} // namespace

std::vector<std::uint8_t> SealedFile::read(const fs::path& file, const std::string& identity, const SymmetricKey& key) {
    const SealedInput sealed = openSealed(file);
    // The output grows a chunk at a time within its room, so that its fresh pages are faulted in
    // while earlier chunks are opened.
    std::vector<std::uint8_t> output = largeBuffer(sealed.plainSize);
    openChunks(sealed, file, identity, key, [&](std::uint64_t index, std::size_t size) {
        output.resize(output.size() + size);
        return output.data() + index * chunkSize;
    });
    return output;
}

SharedBytes SealedFile::readShared(const fs::path& file, const std::string& identity, const SymmetricKey& key) {
    const SealedInput sealed = openSealed(file);
    UniqueFd memory(::memfd_create("qor-document", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!memory || ::ftruncate(memory.get(), off_t(sealed.plainSize)) != 0) fail("can't make room to read", file);
    if (sealed.plainSize > 0) {
        void* mapped = ::mmap(nullptr, sealed.plainSize, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
        if (mapped == MAP_FAILED) fail("can't make room to read", file);
        // A process forked meanwhile (a service being started) would hold the writable mapping until
        // it execs, and the seal below would be refused as busy.
        if (::madvise(mapped, sealed.plainSize, MADV_DONTFORK) != 0) {
            ::munmap(mapped, sealed.plainSize);
            fail("can't make room to read", file);
        }
        const struct Unmapped {
            void* at;
            std::size_t size;
            ~Unmapped() { ::munmap(at, size); }
        } unmapped{mapped, sealed.plainSize};
        auto* output = static_cast<std::uint8_t*>(mapped);
        openChunks(sealed, file, identity, key,
                   [&](std::uint64_t index, std::size_t) { return output + index * chunkSize; });
    }
    // Sealed once nothing maps it for writing, so that no one can change the bytes while they are read.
    // A process forked between the mapping and its advice holds a copy of it until it execs, which
    // makes the seal busy for that moment: it is tried again for a while.
    const auto givingUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto pause = std::chrono::milliseconds(1);
    while (::fcntl(memory.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        if (errno != EBUSY || std::chrono::steady_clock::now() > givingUp) fail("can't seal the bytes read from", file);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    Result<SharedBytes> bytes = SharedBytes::fromSealedFile(memory);
    if (!bytes) throw SealedFileError(bytes.error().message);
    return std::move(bytes.value());
}

bool SealedFile::opens(const fs::path& file, const std::string& identity, const SymmetricKey& key) {
    FileDescriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    struct stat info {};
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (!hasSealedSize(size)) return false;
    const std::uint64_t chunks = size == 0 ? 1 : (size + sealedChunkSize - 1) / sealedChunkSize;
    std::vector<std::uint8_t> text(chunkSize);
    const struct Wiped {
        std::vector<std::uint8_t>& bytes;
        ~Wiped() { explicit_bzero(bytes.data(), bytes.size()); }
    } wiped{text};
    try {
        for (std::uint64_t index = 0; index < chunks; ++index) {
            const std::uint64_t offset = index * sealedChunkSize;
            const auto textSize =
                static_cast<std::size_t>(std::min<std::uint64_t>(sealedChunkSize, size - offset) - nonceSize - tagSize);
            if (!openChunkAt(in.fd, file, offset, text.data(), textSize, key,
                             associatedData(identity, index, index + 1 == chunks)))
                return false;
        }
    } catch (const fs::filesystem_error&) {
        return false;
    }
    return true;
}

bool SealedFile::hasSealedSize(std::uint64_t size) {
    const std::uint64_t chunks = size == 0 ? 1 : (size + sealedChunkSize - 1) / sealedChunkSize;
    // Every chunk, the last included, holds at least its nonce and tag: the output size depends on it.
    if (size - (chunks - 1) * sealedChunkSize < nonceSize + tagSize) return false;
    return size - chunks * (nonceSize + tagSize) <= maxDocumentSize;
}

} // namespace qor
