/*
 * Makes an anonymous memory file, lends it out by duplicated descriptor, and gives its contents
 * back as a copy or as a sealed mapping, checking the size first either way.
 */
#include "QorPages/WrittenFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qor {

namespace {

std::system_error failed(const char* what) { return {errno, std::generic_category(), what}; }

} // namespace

// Without MFD_ALLOW_SEALING the file would refuse the seals that sealed() adds.
WrittenFile::WrittenFile() : file_(::memfd_create("written", MFD_CLOEXEC | MFD_ALLOW_SEALING)) {
    if (!file_) throw failed("no memory file");
}

UniqueFd WrittenFile::forService() const {
    UniqueFd copy(::dup(file_.get()));
    if (!copy) throw failed("no descriptor left");
    return copy;
}

std::size_t WrittenFile::size(std::size_t most) const {
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) throw failed("the written file can't be read");
    if (std::size_t(status.st_size) > most) throw TooLarge("the written file is larger than it may be");
    return std::size_t(status.st_size);
}

std::string WrittenFile::bytes(std::size_t most) const {
    std::string bytes(size(most), '\0');
    for (std::size_t at = 0; at < bytes.size();) {
        // A duplicated descriptor shares its file offset with the original, so pread names the
        // position itself; a short read just moves it forward.
        const ssize_t got = ::pread(file_.get(), bytes.data() + at, bytes.size() - at, off_t(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw failed("the written file can't be read");
        // The file ended before the measured size; without this stop the loop would never finish.
        if (got == 0) throw std::system_error(std::make_error_code(std::errc::io_error), "the written file shrank");
        at += std::size_t(got);
    }
    return bytes;
}

SharedBytes WrittenFile::sealed(std::size_t most) const {
    size(most);
    // F_SEAL_SEAL closes the set of seals, so a second call of sealed() on the same file throws.
    if (::fcntl(file_.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        throw failed("the written file can't be sealed");
    Result<SharedBytes> bytes = SharedBytes::fromSealedFile(file_);
    if (!bytes) throw std::system_error(std::make_error_code(std::errc::io_error), bytes.error().message);
    return std::move(bytes.value());
}

} // namespace qor
