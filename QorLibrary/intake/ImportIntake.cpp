#include "intake/ImportIntake.h"

#include "base/ContentLocks.h"
#include "store/ImportStore.h"
#include "store/documents/DocumentStore.h"
#include "base/LowerHex.h"
#include "storage/SealedFile.h"
#include "services/Utf8.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <variant>

namespace qor {

namespace fs = std::filesystem;

namespace {

std::mutex originLock;
std::map<std::string, std::map<std::string, std::string>>& originTable() {
    static std::map<std::string, std::map<std::string, std::string>> table;
    return table;
}

std::string originKey(const fs::path& file) {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(file, ignored);
    const fs::path resolved = fs::weakly_canonical(absolute, ignored);
    return (resolved.empty() ? absolute.lexically_normal() : resolved).string();
}

std::string lowerExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool isHidden(const fs::path& entry) { return entry.filename().string().starts_with("."); }

fs::filesystem_error readError(const fs::path& file, int error) {
    return fs::filesystem_error("can't read", file, std::error_code(error, std::generic_category()));
}

enum class Outcome { queued, alreadyInLibrary, tooLarge, unreadable, notPDF, bankFile };

void tally(IntakeSummary& summary, Outcome outcome) {
    switch (outcome) {
    case Outcome::queued:
        ++summary.queued;
        break;
    case Outcome::alreadyInLibrary:
        ++summary.alreadyInLibrary;
        break;
    case Outcome::tooLarge:
        ++summary.tooLarge;
        break;
    case Outcome::unreadable:
        ++summary.unreadable;
        break;
    case Outcome::bankFile:
        ++summary.bankFiles;
        [[fallthrough]];
    case Outcome::notPDF:
        ++summary.notPDF;
        break;
    }
}

// Writes the file's sealed copy; false when the library is closed or the write fails. The caller
// holds the content's lock.
bool writeSealed(const fs::path& file, const std::string& digest, const ImportStore& store) {
    if (store.isClosed()) return false;
    try {
        store.sealFile(file, digest);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The file hashed and sealed unless its content is sealed already, or the outcome that stops it.
std::variant<ImportIntake::Sealed::File, Outcome> sealOne(const fs::path& file, const ImportStore& store) {
    if (const std::string extension = lowerExtension(file); extension != ".pdf")
        return extension == ".csv" ? Outcome::bankFile : Outcome::notPDF;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) return Outcome::unreadable;
    if (size > ImportIntake::maxFileBytes) return Outcome::tooLarge;
    std::pair<std::string, std::int64_t> hashed;
    try {
        hashed = ImportIntake::sha256(file);
    } catch (const std::exception&) {
        return Outcome::unreadable;
    }
    const auto guard = lockContent(hashed.first);
    const bool sealedHere = !fs::exists(store.sealedFileURL(hashed.first), error);
    if (error) return Outcome::unreadable;
    if (sealedHere && !writeSealed(file, hashed.first, store)) return Outcome::unreadable;
    return ImportIntake::Sealed::File{file, hashed.first, hashed.second, sealedHere};
}

// Adds the sealed file's row; a sealed file written by this intake leaves again when no row comes
// to hold it.
Outcome addOne(const ImportIntake::Sealed::File& file, ImportStore& store, const std::string& origin) {
    const auto guard = lockContent(file.digest);
    bool sealedHere = file.sealedHere;
    std::error_code error;
    // A deletion since the seal may have taken away the copy this intake found already sealed.
    if (!fs::exists(store.sealedFileURL(file.digest), error)) {
        if (error || !writeSealed(file.path, file.digest, store)) return Outcome::unreadable;
        sealedHere = true;
    }
    try {
        // The path stays the file system's bytes; the name kept is text.
        const bool added = store.documents().addDocument(file.digest, validUtf8(file.path.filename().string()),
                                                         file.bytes, "queued", origin, ImportIntake::origin(file.path));
        ImportIntake::forgetOrigins({file.path});
        return added ? Outcome::queued : Outcome::alreadyInLibrary;
    } catch (const std::exception&) {
        if (sealedHere) store.documents().removeUnheldFile(file.digest);
        return Outcome::unreadable;
    }
}

} // namespace

std::string hexString(const std::array<std::uint8_t, 32>& digest) { return lowerHex(digest.data(), digest.size()); }

std::vector<fs::path> ImportIntake::files(const fs::path& location) {
    std::error_code error;
    if (!fs::is_directory(location, error)) return {location};
    std::vector<fs::path> found;
    fs::recursive_directory_iterator it(location, fs::directory_options::none, error);
    if (error) return {};
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) return {};
        if (isHidden(it->path())) {
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        if (lowerExtension(it->path()) == ".pdf") found.push_back(it->path());
    }
    if (error) return {};
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    return found;
}

std::pair<std::string, std::int64_t> ImportIntake::sha256(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw readError(file, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) throw readError(file, ENOMEM);
    std::vector<unsigned char> piece(SealedFile::chunkSize);
    std::int64_t bytes = 0;
    for (;;) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw readError(file, errno);
        if (got == 0) break;
        EVP_DigestUpdate(context.get(), piece.data(), static_cast<std::size_t>(got));
        bytes += got;
    }
    std::array<std::uint8_t, 32> digest{};
    EVP_DigestFinal_ex(context.get(), digest.data(), nullptr);
    return {hexString(digest), bytes};
}

void ImportIntake::setOrigin(const std::map<std::string, std::string>& details, const fs::path& file) {
    const std::string key = originKey(file);
    std::lock_guard guard(originLock);
    auto& entry = originTable()[key];
    for (const auto& [name, value] : details) entry[name] = value;
}

std::map<std::string, std::string> ImportIntake::origin(const fs::path& file) {
    const std::string key = originKey(file);
    std::lock_guard guard(originLock);
    const auto it = originTable().find(key);
    return it == originTable().end() ? std::map<std::string, std::string>{} : it->second;
}

void ImportIntake::forgetOrigins(const std::vector<fs::path>& files) {
    std::vector<std::string> keys;
    for (const fs::path& file : files) keys.push_back(originKey(file));
    std::lock_guard guard(originLock);
    for (const std::string& key : keys) originTable().erase(key);
}

IntakeSummary ImportIntake::intake(const std::vector<fs::path>& locations, ImportStore& store,
                                   const std::string& origin) {
    return add(seal(locations, store), store, origin);
}

ImportIntake::Sealed ImportIntake::seal(const std::vector<fs::path>& locations, const ImportStore& store) {
    Sealed sealed;
    for (const fs::path& location : locations) {
        for (const fs::path& file : files(location)) {
            auto one = sealOne(file, store);
            if (auto* outcome = std::get_if<Outcome>(&one))
                tally(sealed.summary, *outcome);
            else
                sealed.files.push_back(std::move(std::get<Sealed::File>(one)));
        }
    }
    return sealed;
}

IntakeSummary ImportIntake::add(const Sealed& sealed, ImportStore& store, const std::string& origin) {
    IntakeSummary summary = sealed.summary;
    for (const Sealed::File& file : sealed.files) tally(summary, addOne(file, store, origin));
    return summary;
}

} // namespace qor
