/*
 * Has the page service convert a picture and puts the finished PDF in place. sealedCopy checks the
 * picture, copies it into a memory file while hashing it, and seals the copy; stablePDFDigest
 * sends those bytes with their digest and an open temporary file to write to. What the reply
 * reports as refused or failed is thrown as an exception, and otherwise the temporary file is
 * renamed to the target. Digest and PDF come from the same copied bytes, even if the picture file
 * changes meanwhile.
 */
#include "intake/PictureConversion.h"

#include "intake/ImportIntake.h"
#include "intake/OutsideFile.h"

#include <QorPages/FileError.h>
#include <QorPages/PagesClient.h>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor::PictureConversion {

namespace fs = std::filesystem;

namespace {

fs::filesystem_error unreadable(const fs::path& file, int error) {
    return fs::filesystem_error("can't read", file, std::error_code(error, std::generic_category()));
}

struct Copied {
    SharedBytes bytes;
    std::string digest;
};

// The picture's bytes in a sealed memory file, which crosses to the service as it is, read a block
// at a time and hashed on the way.
Copied sealedCopy(const fs::path& picture) {
    const UniqueFd file = OutsideFile::open(picture);
    if (OutsideFile::size(file, picture) > ImportIntake::maxFileBytes) throw TooLarge(picture.filename().string());
    // Without MFD_ALLOW_SEALING a memory file takes no seals, and the F_ADD_SEALS below would
    // fail.
    const UniqueFd copy(::memfd_create("qor-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!copy) throw unreadable(picture, errno);
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> hash(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
    std::vector<char> block(std::size_t(1) << 20);
    for (;;) {
        const ssize_t got = ::read(file.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw unreadable(picture, errno);
        if (got == 0) break;
        EVP_DigestUpdate(hash.get(), block.data(), std::size_t(got));
        // write may take fewer bytes than offered, so the rest of the block is offered again until
        // all of it is in.
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = ::write(copy.get(), block.data() + put, std::size_t(got - put));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) throw unreadable(picture, errno);
            put += wrote;
        }
    }
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(hash.get(), digest.data(), &length);
    // From here on neither the contents nor the length can change through any descriptor, and
    // F_SEAL_SEAL fixes the set of seals itself. Sealing has to come after the last write.
    if (::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        throw unreadable(picture, errno);
    Result<SharedBytes> bytes = SharedBytes::fromSealedFile(copy);
    if (!bytes) throw std::runtime_error(bytes.error().message);
    return {std::move(bytes.value()), hexString(digest)};
}

PagesClient& pictureService() {
    // Made at the first picture and shared by all later ones.
    static PagesClient service;
    return service;
}

} // namespace

std::string stablePDFDigest(const fs::path& picture, const fs::path& pdf, std::vector<PixelSize>* frames) {
    const Copied copied = sealedCopy(picture);
    // Written beside the target and moved over it once whole. The temporary name is short: the
    // target's own may already be as long as a name can be.
    std::string partial = (pdf.parent_path() / ".pdf-XXXXXX.partial").string();
    // mkostemps replaces the six X's inside partial, which then holds the real name for the rename
    // and the removal. The suffix length, 8 for ".partial", tells it where the X's end. Being in
    // the target's folder keeps the rename within one file system.
    UniqueFd out(::mkostemps(partial.data(), int(std::string_view(".partial").size()), O_CLOEXEC));
    if (!out) throw FileError(FileError::Code::fileWriteUnknown);
    try {
        const PictureReply reply = pictureService().convert({copied.digest}, copied.bytes, std::move(out), deadline);
        if (reply.refusal) throw PictureRefused(*reply.refusal);
        // The reply carries its error as text, so a failed write is recognised by comparing it
        // with the text of the same FileError. Any other error, or a reply without a page, counts
        // as a damaged picture.
        if (reply.error && *reply.error == FileError(FileError::Code::fileWriteUnknown).what())
            throw FileError(FileError::Code::fileWriteUnknown);
        if (reply.error || reply.pageCount < 1) throw FileError(FileError::Code::fileReadCorruptFile);
        fs::rename(partial, pdf);
        // Filled only after the rename, so the caller's vector is left alone when anything before
        // it throws.
        if (frames) *frames = reply.frames;
    } catch (...) {
        removeTemporaryFile(partial);
        throw;
    }
    return copied.digest;
}

} // namespace qor::PictureConversion
