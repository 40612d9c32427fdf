#include "intake/ImportIntake.h"

#include "intake/OutsideFile.h"
#include "base/ContentLocks.h"
#include "store/ImportStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/DuplicateStore.h"
#include "base/LowerHex.h"
#include "database/SealedFile.h"
#include "services/Inflected.h"
#include "services/Utf8.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <unordered_set>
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

// A file whose whole name is ".pdf" has that extension too.
std::string lowerExtension(const fs::path& file) {
    const std::string name = file.filename().string();
    std::string extension = file.extension().empty() && name.starts_with(".") ? name : file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

fs::filesystem_error readError(const fs::path& file, int error) {
    return fs::filesystem_error("can't read", file, std::error_code(error, std::generic_category()));
}

const char* const changedText = "it changed while it was being read";

// What became of one file offered to the library.
enum class FileFate { queued, alreadyInLibrary, tooLarge, notPDF, bankFile, otherPicture };

// A file that counts as unreadable, and why.
struct Unopened {
    std::string reason;
};

std::string unreadableReason(const std::error_code& error) { return "it can't be read (" + error.message() + ")"; }

void tally(IntakeSummary& summary, FileFate outcome) {
    switch (outcome) {
    case FileFate::queued:
        ++summary.queued;
        break;
    case FileFate::alreadyInLibrary:
        ++summary.alreadyInLibrary;
        break;
    case FileFate::tooLarge:
        ++summary.tooLarge;
        break;
    case FileFate::bankFile:
        ++summary.bankFiles;
        ++summary.notPDF;
        break;
    case FileFate::otherPicture:
        ++summary.otherPictures;
        [[fallthrough]];
    case FileFate::notPDF:
        ++summary.notPDF;
        break;
    }
}

// Writes the file's sealed copy; nothing when it is written, else why not. The caller holds the
// content's lock.
std::optional<Unopened> writeSealed(const fs::path& file, const std::string& digest, const ImportStore& store,
                                    SealedFile::FolderFlush flush = SealedFile::FolderFlush::now) {
    if (store.isClosed()) return Unopened{"the library was locked"};
    try {
        store.sealFile(file, digest, flush);
        return std::nullopt;
    } catch (const SealedSourceChanged&) {
        return Unopened{changedText};
    } catch (const fs::filesystem_error& failure) {
        // The file was read again to be sealed: one deleted since is its own failure, not the library's.
        if (failure.path1() == file) return Unopened{unreadableReason(failure.code())};
        return Unopened{"it couldn't be saved in the library"};
    } catch (const std::exception&) {
        return Unopened{"it couldn't be saved in the library"};
    }
}

// Runs work for every index below count on a few threads at once, so that the flushes of several
// files share the disk's commits; the first exception is thrown once all have ended.
void eachAtOnce(std::size_t count, const std::function<void(std::size_t)>& work) {
    constexpr std::size_t mostThreads = 4;
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto drain = [&] {
        for (std::size_t index = next++; index < count; index = next++) {
            try {
                work(index);
            } catch (...) {
                const std::lock_guard guard(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < std::min(count, mostThreads); ++i) helpers.emplace_back(drain);
        drain();
    }
    if (failure) std::rethrow_exception(failure);
}

// A file that grew or shrank while it was read: one still being written.
struct ChangedWhileRead : std::runtime_error {
    ChangedWhileRead() : std::runtime_error(changedText) {}
};

// Reads one more byte: whether the file holds any past what was read.
bool holdsMore(int fd, const fs::path& file) {
    for (;;) {
        char more = 0;
        const ssize_t got = ::read(fd, &more, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw readError(file, errno);
        return got > 0;
    }
}

// The digest and length of an opened file, read from its start as far as its size said: a file
// written meanwhile, even without end, is read no further than its check allowed.
std::pair<std::string, std::int64_t> hashed(const UniqueFd& opened, const fs::path& file, std::uintmax_t size) {
    const int fd = opened.get();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) throw readError(file, ENOMEM);
    std::vector<unsigned char> piece(SealedFile::chunkSize);
    std::uintmax_t bytes = 0;
    while (bytes < size) {
        const ssize_t got = ::read(fd, piece.data(), std::min<std::uintmax_t>(piece.size(), size - bytes));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw readError(file, errno);
        if (got == 0) throw ChangedWhileRead();
        EVP_DigestUpdate(context.get(), piece.data(), static_cast<std::size_t>(got));
        bytes += std::uintmax_t(got);
    }
    if (holdsMore(fd, file)) throw ChangedWhileRead();
    std::array<std::uint8_t, 32> digest{};
    EVP_DigestFinal_ex(context.get(), digest.data(), nullptr);
    return {hexString(digest), std::int64_t(bytes)};
}

// A file checked for kind and size and hashed, or the outcome that stops it.
using Checked = std::variant<ImportIntake::Sealed::File, FileFate, Unopened>;

Checked checkAndHash(const fs::path& file) {
    if (const std::string extension = lowerExtension(file); extension != ".pdf") {
        if (extension == ".csv") return FileFate::bankFile;
        if (extension == ".gif" || extension == ".bmp" || extension == ".webp") return FileFate::otherPicture;
        return FileFate::notPDF;
    }
    try {
        const UniqueFd opened = OutsideFile::open(file);
        const std::uintmax_t size = OutsideFile::size(opened, file);
        if (size > ImportIntake::maxFileBytes) return FileFate::tooLarge;
        const auto [digest, bytes] = hashed(opened, file, size);
        return ImportIntake::Sealed::File{file, digest, bytes, false};
    } catch (const OutsideFile::NotAFile& notAFile) {
        return Unopened{notAFile.what()};
    } catch (const ChangedWhileRead& changed) {
        return Unopened{changed.what()};
    } catch (const fs::filesystem_error& failure) {
        return Unopened{unreadableReason(failure.code())};
    }
}

// The hashed file sealed unless its content is sealed already, its name left for the folder's
// flush; the caller holds the content's lock.
Checked sealHashed(ImportIntake::Sealed::File file, const ImportStore& store) {
    std::error_code error;
    file.sealedHere = !fs::exists(store.sealedFileURL(file.digest), error);
    if (error) return Unopened{"the library's files can't be reached (" + error.message() + ")"};
    if (file.sealedHere)
        if (auto failed = writeSealed(file.path, file.digest, store, SealedFile::FolderFlush::later)) return *failed;
    return file;
}

// Files sealed with one flush of the folder for their names; the content locks are held meanwhile.
constexpr std::size_t sealedTogether = 50;

// The hashed files of a group sealed, several at once, their names flushed together. Every
// content's lock is held until the folder holds the new names for good: an intake of the same
// content elsewhere finds its file sealed only once that file outlives a power loss.
void sealGroup(std::span<Checked> group, const ImportStore& store) {
    std::vector<std::string> digests;
    std::unordered_set<std::string> seen;
    std::vector<std::size_t> firsts, repeats;
    for (std::size_t i = 0; i < group.size(); ++i) {
        const auto* file = std::get_if<ImportIntake::Sealed::File>(&group[i]);
        if (!file) continue;
        const bool first = seen.insert(file->digest).second;
        (first ? firsts : repeats).push_back(i);
        if (first) digests.push_back(file->digest);
    }
    const auto guards = lockContents(digests);
    const auto sealAt = [&](std::size_t i) {
        group[i] = sealHashed(std::get<ImportIntake::Sealed::File>(group[i]), store);
    };
    eachAtOnce(firsts.size(), [&](std::size_t k) { sealAt(firsts[k]); });
    // A content met again finds the copy its first file sealed, or tries where that one failed.
    for (const std::size_t i : repeats) sealAt(i);

    std::unordered_set<std::string> written;
    for (const Checked& one : group)
        if (const auto* file = std::get_if<ImportIntake::Sealed::File>(&one); file && file->sealedHere)
            written.insert(file->digest);
    if (written.empty()) return;
    try {
        store.flushSealedNames();
    } catch (const std::exception&) {
        // Whatever relies on a new name that may not last counts as not saved.
        for (Checked& one : group)
            if (const auto* file = std::get_if<ImportIntake::Sealed::File>(&one);
                file && written.contains(file->digest))
                one = Unopened{"it couldn't be saved in the library"};
    }
}

// Adds the sealed file's row; a sealed file written by this intake leaves again when no row comes
// to hold it.
std::variant<FileFate, Unopened> addOne(const ImportIntake::Sealed::File& file, ImportStore& store,
                                        const std::string& origin) {
    const auto guard = lockContent(file.digest);
    bool sealedHere = file.sealedHere;
    std::error_code error;
    // A deletion since the seal may have taken away the copy this intake found already sealed.
    if (!fs::exists(store.sealedFileURL(file.digest), error)) {
        if (error) return Unopened{"the library's files can't be reached (" + error.message() + ")"};
        if (auto failed = writeSealed(file.path, file.digest, store)) return *failed;
        sealedHere = true;
    }
    try {
        // The path stays the file system's bytes; the name kept is text.
        const bool added = store.documents().addDocument(file.digest, listedName(file.path), file.bytes, "queued",
                                                         origin, ImportIntake::origin(file.path));
        ImportIntake::forgetOrigins({file.path});
        return added ? FileFate::queued : FileFate::alreadyInLibrary;
    } catch (const std::exception&) {
        if (sealedHere) store.duplicates().removeUnheldFile(file.digest);
        return Unopened{"it couldn't be added to the library"};
    }
}

// The rows of a group of sealed files added in one transaction, with one flush of the database
// for them all; false, with nothing added, when any of them needs a file put back first or the
// transaction fails, so that each file then goes on its own.
bool addTogether(std::span<const ImportIntake::Sealed::File> group, ImportStore& store, const std::string& origin,
                 std::vector<FileFate>& outcomes) {
    std::vector<std::string> digests;
    for (const ImportIntake::Sealed::File& file : group) digests.push_back(file.digest);
    const auto guards = lockContents(digests);
    for (const ImportIntake::Sealed::File& file : group) {
        std::error_code error;
        if (!fs::exists(store.sealedFileURL(file.digest), error)) return false;
    }
    std::vector<bool> added;
    try {
        added = store.custodyTransaction([&](const SQLConnection& connection) {
            Custodied<std::vector<bool>> rows{{}, {}};
            for (const ImportIntake::Sealed::File& file : group) {
                Custodied<bool> row =
                    DocumentStore::documentAddition(connection, file.digest, listedName(file.path), file.bytes,
                                                    "queued", origin, ImportIntake::origin(file.path));
                rows.result.push_back(row.result);
                rows.events.insert(rows.events.end(), row.events.begin(), row.events.end());
            }
            return rows;
        });
    } catch (const std::exception&) {
        return false;
    }
    std::vector<fs::path> paths;
    for (const ImportIntake::Sealed::File& file : group) paths.push_back(file.path);
    ImportIntake::forgetOrigins(paths);
    outcomes.clear();
    for (const bool row : added) outcomes.push_back(row ? FileFate::queued : FileFate::alreadyInLibrary);
    return true;
}

void tally(IntakeSummary& summary, const fs::path& file, const Unopened& unopened) {
    ++summary.unreadable;
    summary.unopened.push_back(unopenedSentence(file, unopened.reason));
}

} // namespace

std::string hexString(const std::array<std::uint8_t, 32>& digest) { return lowerHex(digest.data(), digest.size()); }

std::string listedName(const fs::path& file) {
    const std::string name = validUtf8(file.filename().string());
    std::string listed;
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char lead = static_cast<unsigned char>(name[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view piece(name.data() + i, std::min(length, name.size() - i));
        std::uint32_t code = lead;
        if (length == 2 && piece.size() == 2) code = ((lead & 0x1Fu) << 6) | (piece[1] & 0x3Fu);
        if (length == 3 && piece.size() == 3)
            code = ((lead & 0x0Fu) << 12) | ((piece[1] & 0x3Fu) << 6) | (piece[2] & 0x3Fu);
        const bool invisible = code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029 ||
                               (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        listed += invisible ? std::string(" ") : std::string(piece);
        i += piece.size();
    }
    return listed;
}

std::string unopenedSentence(const fs::path& file, const std::string& reason) {
    return "Couldn't open " + listedName(file) + ": " + reason + ".";
}

IntakeSummary& operator+=(IntakeSummary& total, const IntakeSummary& batch) {
    total.queued += batch.queued;
    total.alreadyInLibrary += batch.alreadyInLibrary;
    total.tooLarge += batch.tooLarge;
    total.unreadable += batch.unreadable;
    total.notPDF += batch.notPDF;
    total.bankFiles += batch.bankFiles;
    total.otherPictures += batch.otherPictures;
    total.refusals.insert(total.refusals.end(), batch.refusals.begin(), batch.refusals.end());
    total.unopened.insert(total.unopened.end(), batch.unopened.begin(), batch.unopened.end());
    return total;
}

std::vector<std::string> unreadableSentences(const IntakeSummary& summary) {
    std::vector<std::string> sentences = summary.unopened;
    const auto others = static_cast<long long>(summary.unreadable) - static_cast<long long>(sentences.size());
    if (others > 0)
        sentences.push_back(sentences.empty() ? inflected("Couldn't open ^[%lld file](inflect: true).", others)
                                              : inflected("Couldn't open ^[%lld more file](inflect: true).", others));
    return sentences;
}

OutsideFile::FolderContents ImportIntake::files(const fs::path& location) {
    std::error_code error;
    if (!fs::is_directory(location, error)) return {{location}, {}};
    OutsideFile::FolderContents found = OutsideFile::walk(location);
    std::erase_if(found.names, [](const fs::path& name) { return lowerExtension(name) != ".pdf"; });
    std::sort(found.names.begin(), found.names.end(),
              [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    return found;
}

std::pair<std::string, std::int64_t> ImportIntake::sha256(const fs::path& file) {
    const UniqueFd opened = OutsideFile::open(file);
    return hashed(opened, file, OutsideFile::size(opened, file));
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
    std::vector<fs::path> all;
    for (const fs::path& location : locations) {
        OutsideFile::FolderContents found = files(location);
        for (fs::path& file : found.names) all.push_back(std::move(file));
        for (const auto& [folder, error] : found.unlisted)
            tally(sealed.summary, folder, Unopened{unreadableReason(error)});
    }
    std::vector<Checked> checked(all.size(), FileFate::notPDF);
    eachAtOnce(all.size(), [&](std::size_t i) { checked[i] = checkAndHash(all[i]); });
    for (std::size_t from = 0; from < all.size(); from += sealedTogether)
        sealGroup(std::span(checked).subspan(from, std::min(sealedTogether, all.size() - from)), store);

    for (std::size_t i = 0; i < all.size(); ++i) {
        if (auto* outcome = std::get_if<FileFate>(&checked[i]))
            tally(sealed.summary, *outcome);
        else if (auto* unopened = std::get_if<Unopened>(&checked[i]))
            tally(sealed.summary, all[i], *unopened);
        else
            sealed.files.push_back(std::move(std::get<Sealed::File>(checked[i])));
    }
    return sealed;
}

IntakeSummary ImportIntake::add(const Sealed& sealed, ImportStore& store, const std::string& origin) {
    IntakeSummary summary = sealed.summary;
    std::vector<FileFate> together;
    for (std::size_t from = 0; from < sealed.files.size(); from += sealedTogether) {
        const std::span group =
            std::span(sealed.files).subspan(from, std::min(sealedTogether, sealed.files.size() - from));
        if (addTogether(group, store, origin, together)) {
            for (const FileFate outcome : together) tally(summary, outcome);
            continue;
        }
        for (const Sealed::File& file : group) {
            const auto added = addOne(file, store, origin);
            if (const auto* unopened = std::get_if<Unopened>(&added))
                tally(summary, file.path, *unopened);
            else
                tally(summary, std::get<FileFate>(added));
        }
    }
    return summary;
}

} // namespace qor
