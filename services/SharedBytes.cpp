/*
 * Keeps bytes as a pointer and a length beside a shared owner, which is either a string or a
 * mapping. sealedFile gives the bytes out as a descriptor, and fromSealedFile turns such a
 * descriptor back into bytes. Copies share the owner and the cached file, whose making is guarded
 * by a mutex.
 */
#include "services/SharedBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qor {
namespace {

constexpr int kRequiredSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

} // namespace

SharedBytes::SharedBytes(std::string bytes) {
    // Moved into place before the pointer is taken: a short string may keep its characters inside
    // the object, so an earlier pointer would dangle.
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    data_ = owned->data();
    size_ = owned->size();
    owner_ = std::move(owned);
    sealed_ = std::make_shared<Sealed>();
}

namespace {

Result<UniqueFd> newSealedFile(const char* data, std::size_t size) {
    UniqueFd file(::memfd_create("qor-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file) return ConnectionError::invalid(systemError("cannot make a memory file"));
    std::size_t written = 0;
    while (written < size) {
        const ssize_t wrote = ::write(file.get(), data + written, size - written);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return ConnectionError::invalid(systemError("cannot fill a memory file"));
        written += static_cast<std::size_t>(wrote);
    }
    // Sealed last, as the write seal would refuse the writes above.
    if (::fcntl(file.get(), F_ADD_SEALS, kRequiredSeals | F_SEAL_SEAL) != 0) {
        return ConnectionError::invalid(systemError("cannot seal a memory file"));
    }
    return file;
}

} // namespace

Result<UniqueFd> SharedBytes::sealedFile() const {
    if (!sealed_) return newSealedFile(data_, size_);
    std::lock_guard lock(sealed_->mutex);
    if (!sealed_->file) {
        Result<UniqueFd> made = newSealedFile(data_, size_);
        if (!made) return made.error();
        sealed_->file = std::move(made.value());
    }
    // The caller owns a separate descriptor of the same file, so closing it leaves the cached one
    // open.
    UniqueFd again(::fcntl(sealed_->file.get(), F_DUPFD_CLOEXEC, 0));
    if (!again) return ConnectionError::invalid(systemError("cannot share a memory file"));
    return again;
}

Result<SharedBytes> SharedBytes::fromSealedFile(const UniqueFd& file) {
    const int seals = ::fcntl(file.get(), F_GET_SEALS);
    // Shrink, grow and write are 2, 4 and 8, so the mask is 14: seals of 6 are refused, 15 passes.
    // Checked before the size is read, which is then final.
    if (seals < 0 || (seals & kRequiredSeals) != kRequiredSeals) {
        return ConnectionError::invalid("the bytes were not sent as a sealed memory file");
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return ConnectionError::invalid(systemError("cannot read a memory file"));
    SharedBytes bytes;
    // mmap refuses a length of zero, so an empty file becomes default bytes with no identity.
    if (status.st_size == 0) return bytes;
    const auto size = static_cast<std::size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (mapped == MAP_FAILED) return ConnectionError::invalid(systemError("cannot map a memory file"));
    bytes.owner_ =
        std::shared_ptr<const void>(mapped, [size](const void* region) { ::munmap(const_cast<void*>(region), size); });
    bytes.data_ = static_cast<const char*>(mapped);
    bytes.size_ = size;
    // Kept, so that sending these bytes on shares the file rather than copying it, and so that the
    // file's identity stays its own while the bytes live.
    if (UniqueFd kept(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0)); kept) {
        bytes.sealed_ = std::make_shared<Sealed>();
        bytes.sealed_->file = std::move(kept);
        bytes.mappedFile_ = FileIdentity{status.st_dev, status.st_ino};
    }
    // If the descriptor couldn't be duplicated, the bytes still read from the mapping, but they
    // have no identity and each sealedFile call writes a new file.
    return bytes;
}

} // namespace qor
