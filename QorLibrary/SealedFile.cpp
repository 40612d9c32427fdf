/*
 * Stores a file encrypted with AES-256-GCM as a row of chunks, each laid out as nonce, ciphertext
 * and tag, and reads it back into memory. The identity is the lower-case hex SHA-256 of the plain
 * content; it is also bound into every chunk's tag, together with the chunk's position and whether
 * it is the last. Writing goes to a partial file that takes the final name only after a flush and
 * a digest check. Reading derives the chunk count from the file size and returns nothing unless
 * every chunk opens.
 */
#include "SealedFile.h"

#include "LowerHex.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <memory>

namespace qor {

namespace {

namespace fs = std::filesystem;

// Takes the reason from errno, so call it before anything else can overwrite that.
[[noreturn]] void fail(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Closes the descriptor on every way out, exceptions included. Don't copy it: both copies would
// close the same number.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() { return CipherContext(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free); }

// The bytes each tag also covers: identity, index as eight big-endian bytes, then 1 for the last
// chunk or 0. Index 258 ends in 01 02. A chunk moved to another position or taken from a file with
// another identity therefore fails to open. Changing this layout makes existing files unreadable.
std::vector<std::uint8_t> associatedData(const std::string& identity, std::uint64_t index, bool last) {
    std::vector<std::uint8_t> data(identity.begin(), identity.end());
    for (int shift = 56; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(index >> shift));
    data.push_back(last ? 1 : 0);
    return data;
}

// Reads up to size bytes, fewer only at the end of the file.
std::size_t readFully(int fd, std::uint8_t* buffer, std::size_t size, const fs::path& path) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("can't read", path);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void writeFully(int fd, const std::uint8_t* buffer, std::size_t size, const fs::path& path) {
    std::size_t done = 0;
    // One call may take only part of the buffer, so the loop goes on from where it stopped.
    while (done < size) {
        const ssize_t n = ::write(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("can't write", path);
        done += static_cast<std::size_t>(n);
    }
}

// nonce | ciphertext | tag into out; false when the cipher refuses.
bool sealChunk(EVP_CIPHER_CTX* context, const SymmetricKey& key, const std::uint8_t* plain, std::size_t size,
               const std::vector<std::uint8_t>& aad, std::vector<std::uint8_t>& out) {
    out.resize(SealedFile::nonceSize + size + SealedFile::tagSize);
    std::uint8_t* nonce = out.data();
    std::uint8_t* cipher = nonce + SealedFile::nonceSize;
    std::uint8_t* tag = cipher + size;
    int length = 0;
    // The order matters: a fresh random nonce, since repeating one under the same key breaks GCM;
    // then the associated data, passed with a null output; then the plain bytes. The tag exists
    // only after the final call.
    return RAND_bytes(nonce, SealedFile::nonceSize) == 1 &&
           EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
           EVP_EncryptUpdate(context, nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
           EVP_EncryptUpdate(context, cipher, &length, plain, static_cast<int>(size)) == 1 &&
           EVP_EncryptFinal_ex(context, cipher + length, &length) == 1 &&
           EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, SealedFile::tagSize, tag) == 1;
}

bool openChunk(EVP_CIPHER_CTX* context, const SymmetricKey& key, const std::uint8_t* box, std::size_t size,
               const std::vector<std::uint8_t>& aad, std::uint8_t* plain) {
    if (size < SealedFile::nonceSize + SealedFile::tagSize) return false;
    const std::size_t cipherSize = size - SealedFile::nonceSize - SealedFile::tagSize;
    const std::uint8_t* cipher = box + SealedFile::nonceSize;
    auto* tag = const_cast<std::uint8_t*>(cipher + cipherSize);
    int length = 0;
    // Plain bytes are written out before the final call checks the tag, so on false the caller
    // must discard whatever is in the buffer.
    return EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), box) == 1 &&
           EVP_DecryptUpdate(context, nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
           EVP_DecryptUpdate(context, plain, &length, cipher, static_cast<int>(cipherSize)) == 1 &&
           EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, SealedFile::tagSize, tag) == 1 &&
           EVP_DecryptFinal_ex(context, plain + length, &length) == 1;
}

// A zeroed buffer of size bytes. Large ones ask for huge pages before their first touch: faulting
// in hundreds of MiB page by page costs more than decrypting them.
std::vector<std::uint8_t> largeBuffer(std::size_t size) {
    constexpr std::uintptr_t hugePage = 2u << 20;
    std::vector<std::uint8_t> buffer;
    buffer.reserve(size);
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    // Only whole 2 MiB pages inside the buffer are advised: one of 6 MiB starting at 3 MiB gets
    // advice for 4 to 8 MiB. A small buffer may contain none, and then last is not above first.
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(hugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // Stays within the reserved capacity, so the advised memory is kept and first touched here.
    buffer.resize(size);
    return buffer;
}

class Digest {
public:
    Digest() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is unavailable");
    }
    void add(const std::uint8_t* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
    // Ends the digest, so call it once, after the last add.
    std::string hex() {
        std::uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), digest, &length);
        return lowerHex(digest, length);
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

}  // namespace

void SealedFile::write(const fs::path& source, const fs::path& destination, const std::string& identity,
                       const SymmetricKey& key) {
    const fs::path partial = fs::path(destination) += ".partial";
    std::error_code ignored;
    fs::remove(partial, ignored);
    FileDescriptor out{::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (out.fd < 0) throw SealedFileError("can't write " + partial.filename().string());
    FileDescriptor in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) fail("can't open", source);

    CipherContext context = newContext();
    Digest digest;
    // Two buffers allow reading one chunk ahead, because a chunk must be sealed knowing whether
    // another follows.
    std::vector<std::uint8_t> current(chunkSize), next(chunkSize), sealed;
    std::size_t currentSize = readFully(in.fd, current.data(), chunkSize, source);
    for (std::uint64_t index = 0;; ++index) {
        // The digest of a chunk runs beside its encryption; both only read the chunk.
        auto hashed = std::async(std::launch::async, [&] { digest.add(current.data(), currentSize); });
        std::size_t nextSize = 0;
        // A short chunk already means the end of the file. A source of exactly chunkSize bytes
        // reads 0 here and stays a single, last chunk; an empty source becomes one chunk without
        // ciphertext.
        if (currentSize == chunkSize) nextSize = readFully(in.fd, next.data(), chunkSize, source);
        const bool last = nextSize == 0;
        const bool sealedChunk = context && sealChunk(context.get(), key, current.data(), currentSize,
                                                      associatedData(identity, index, last), sealed);
        // Must come before the swap: the task reads current by reference, and the digest needs the
        // chunks in order.
        hashed.get();
        if (!sealedChunk) throw SealedFileError("can't seal " + source.filename().string());
        writeFully(out.fd, sealed.data(), sealed.size(), partial);
        if (last) break;
        std::swap(current, next);
        currentSize = nextSize;
    }
    // Flushed before the rename, so the final name does not appear ahead of its content.
    if (::fsync(out.fd) != 0) fail("can't flush", partial);
    if (digest.hex() != identity) {
        fs::remove(partial, ignored);
        throw SealedFileError(source.filename().string() + " changed while it was being copied");
    }
    fs::rename(partial, destination);
}

std::vector<std::uint8_t> SealedFile::read(const fs::path& file, const std::string& identity, const SymmetricKey& key) {
    FileDescriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) fail("can't open", file);
    struct stat info {};
    if (::fstat(in.fd, &info) != 0) fail("can't read", file);
    const auto size = static_cast<std::size_t>(info.st_size);
    // Rounds up, so a shorter final chunk counts. A size of 0 counts as one chunk, which keeps
    // chunks - 1 from wrapping and lets the check below reject the file.
    const std::size_t chunks = size == 0 ? 1 : (size + sealedChunkSize - 1) / sealedChunkSize;
    const std::size_t overhead = chunks * (nonceSize + tagSize);
    // Every chunk, the last included, holds at least its nonce and tag: the output size depends on it.
    if (size - (chunks - 1) * sealedChunkSize < nonceSize + tagSize) throw SealedFileError(sealedFileDamagedText);

    // Chunk by chunk through one small buffer straight into the output: the whole file is read,
    // but never held twice.
    std::vector<std::uint8_t> output = largeBuffer(size - overhead);
    std::vector<std::uint8_t> box(std::min(size, sealedChunkSize));
    CipherContext context = newContext();
    std::size_t position = 0, produced = 0;
    for (std::uint64_t index = 0; index < chunks; ++index) {
        const std::size_t length = std::min(sealedChunkSize, size - position);
        // A file cut at a chunk boundary makes an earlier chunk count as last; that chunk was
        // sealed with 0, so its tag fails.
        const bool last = index + 1 == chunks;
        const bool whole = readFully(in.fd, box.data(), length, file) == length;
        // A short read, a wrong key, a wrong identity and altered bytes all end in the same error.
        if (!whole || !context ||
            !openChunk(context.get(), key, box.data(), length, associatedData(identity, index, last),
                       output.data() + produced))
            throw SealedFileError(sealedFileDamagedText);
        produced += length - nonceSize - tagSize;
        position += length;
    }
    return output;
}

}  // namespace qor
