/*
 * Finds, creates, opens, recovers and erases a library folder on disk. The full opening builds the
 * model session first and then goes through the plain opening, which makes the private folders
 * before the database and the store that live in them. The copies a restore set aside and the
 * restore staging folders are known only by their name prefixes, so recovery, cleanup and erasing
 * all scan the parent folder for them. A running restore marks its staging folder with a lock on
 * the open directory, and the cleanup tests that same lock before it removes anything.
 */
#include "opening/Library.h"

#include "base/PlainError.h"
#include "cards/CardColumns.h"
#include "cards/FileNamer.h"
#include "documents/DocumentStoreHooks.h"
#include "reading/LibraryModels.h"

#include <QorInference/ModelCatalog.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace qor {

namespace fs = std::filesystem;

namespace {

fs::path dataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && fs::path(xdg).is_absolute()) return xdg;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".local" / "share";
}

// What the file namer reads of a stored card: the card's own columns, its detail columns and the
// last four digits of its payments.
std::optional<std::pair<DocumentCard, std::string>> namedCard(const SQLConnection& c, std::int64_t documentID) {
    // The columns are read by position below, so a change to this list must keep the indexes 0 to
    // 7 in step. The document's name comes last because it is returned beside the card, not in it.
    const SQLRows rows =
        c.query("SELECT c.type, c.date, c.total_cents, c.issuer, c.title, c.summary, c.due_date, d.name "
                "FROM cards c JOIN documents d ON d.id = c.document_id WHERE c.document_id = ?1",
                {documentID});
    if (rows.empty()) return std::nullopt;
    const SQLRow& row = rows[0];
    DocumentCard card;
    card.type = DocumentKind::namedOrOther(row[0].textValue().value_or(""));
    card.date = CardDay::fromText(row[1].textValue());
    card.totalCents = row[2].intValue();
    card.issuer = row[3].textValue().value_or("");
    card.title = row[4].textValue().value_or("");
    card.summary = row[5].textValue().value_or("");
    card.dueDate = CardDay::fromText(row[6].textValue());
    readCardColumns(card, documentID, c);
    for (const SQLRow& payment : c.query(
             "SELECT method, last_four, cents FROM card_payments WHERE document_id = ?1 ORDER BY ord", {documentID}))
        card.payments.push_back(
            {payment[0].textValue().value_or(""), payment[1].textValue(), payment[2].intValue().value_or(0), {}});
    return std::pair{std::move(card), row[7].textValue().value_or("")};
}

// Handed to the store as a hook by documentHooks. A document without a card gets no name.
std::optional<std::string> cardFileName(const SQLConnection& c, std::int64_t documentID, HandwritingFlags flags) {
    const auto card = namedCard(c, documentID);
    if (!card) return std::nullopt;
    return FileNamer::fileName(card->first, card->second, flags);
}

// The names are gathered before the callers rename or remove anything, so no folder changes under
// its own iterator. A folder that can't be read gives an empty list, and an error midway gives the
// names found so far.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        found.push_back(it->path().filename().string());
    return found;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

fs::path Library::defaultFolder() { return dataHome() / "Quorrel" / "Library"; }

fs::path Library::databaseURL(const fs::path& folder) { return folder / databaseName; }

Library Library::open(const fs::path& folder, const LibraryKeys& keys, ImportStore::CustodyHeadCallback onCustodyHead,
                      std::optional<ModelManifest> manifest) {
    makePrivateFolder(folder);
    makePrivateFolder(folder / filesName);
    auto database = std::make_shared<LibraryDatabase>(databaseURL(folder), keys.database);
    auto store = std::make_shared<ImportStore>(std::move(database), folder / filesName, keys.files,
                                               std::move(onCustodyHead), std::move(manifest), documentHooks());
    return {std::move(store), std::make_shared<ImportBatch>(), nullptr, nullptr, nullptr};
}

Library Library::open(const fs::path& folder, const LibraryKeys& keys, PagesClient& pages, InferenceClient& inference,
                      ImportStore::CustodyHeadCallback onCustodyHead) {
    // Read once, so that the session and the manifest handed to the store name the same set.
    const TierModels set = ModelCatalog::inForce();
    auto session = ModelSession::make(inference, set);
    auto models = std::make_shared<const LibraryModels>(session, inference, pages);
    Library library = open(folder, keys, std::move(onCustodyHead), ModelManifest::of(set));
    library.session = std::move(session);
    library.models = std::move(models);
    return library;
}

DocumentHooks Library::documentHooks() {
    // A saved document gets its kind and is checked for copies, as in every store of documents.
    DocumentHooks hooks = documentStoreHooks();
    hooks.cardFileName = cardFileName;
    return hooks;
}

std::string Library::setAsidePrefix(const fs::path& folder) { return folder.filename().string() + " before restore "; }

std::optional<std::string> Library::recoverSetAside(const fs::path& folder) {
    std::error_code error;
    // An error while looking counts as present: a copy is moved in only when the folder is surely
    // missing.
    if (fs::exists(folder, error) || error) return std::nullopt;
    const std::string prefix = setAsidePrefix(folder);
    std::optional<std::string> newest;
    // The newest copy is the one whose name is greatest as text, which holds only while the time
    // after the prefix is written so that later times sort later.
    for (const std::string& name : names(folder.parent_path()))
        if (startsWith(name, prefix) && (!newest || name > *newest)) newest = name;
    if (!newest) return std::nullopt;
    fs::rename(folder.parent_path() / *newest, folder, error);
    if (error) return std::nullopt;
    return newest;
}

UniqueFd Library::makeRestoreFolder(const fs::path& staging) {
    makePrivateFolder(staging);
    // The lock belongs to this open directory, so it lasts until the returned descriptor closes.
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and holding the
    // lock on.
    UniqueFd held(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!held || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
        // Taken before the removal below, which can overwrite errno.
        const std::error_code error(errno, std::generic_category());
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw fs::filesystem_error("can't start the restore in", staging, error);
    }
    return held;
}

void Library::removeStaleRestoreFolders(const fs::path& folder) noexcept {
    try {
        const fs::path parent = folder.parent_path();
        for (const std::string& name : names(parent)) {
            if (!startsWith(name, restorePrefix)) continue;
            const fs::path item = parent / name;
            // A folder a running restore holds stays; anything else by the name is a leftover.
            const UniqueFd held(::open(item.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (held && ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) continue;
            // ENOTDIR and ELOOP mean a file or a link bears the name, which no restore holds, so
            // it is removed. Any other failure to open, such as a denied permission, says nothing
            // about a running restore, and the item stays.
            if (!held && errno != ENOTDIR && errno != ELOOP) continue;
            std::error_code ignored;
            // The descriptor is still open here, so the lock is held until the removal ends.
            fs::remove_all(item, ignored);
        }
    } catch (...) {
        // Stale folders wait for the next start.
    }
}

// Lists everything first and then removes it, so one item that won't go doesn't keep the others.
void Library::eraseFiles(const fs::path& folder, const fs::path& temporaryDirectory) {
    std::vector<fs::path> doomed;
    const fs::path parent = folder.parent_path();
    const std::string prefix = setAsidePrefix(folder);
    for (const std::string& name : names(parent))
        if (name == folder.filename().string() || startsWith(name, prefix) || startsWith(name, restorePrefix))
            doomed.push_back(parent / name);
    // The prefix also matches the ".pending" records that backups keep beside their staging
    // folders.
    for (const std::string& name : names(temporaryDirectory))
        if (startsWith(name, archivePrefix)) doomed.push_back(temporaryDirectory / name);
    std::optional<fs::filesystem_error> first;
    for (const fs::path& item : doomed) {
        std::error_code error;
        fs::remove_all(item, error);
        // Only the first error is kept, to be thrown once every item has been tried.
        if (error && !first) first.emplace("can't remove", item, error);
    }
    if (first) throw *first;
}

fs::path Library::temporaryFolder(const fs::path& folder) {
    // For /data/Library and user 1000 this is /data/.quorrel-staging-1000.
    return folder.parent_path() / (".quorrel-staging-" + std::to_string(::geteuid()));
}

void Library::makePrivateFolder(const fs::path& folder) {
    fs::path start = folder.lexically_normal();
    // A path with a slash at its end has an empty last part: "a/b/" becomes "a/b", so the checks
    // below name the folder itself.
    if (start.filename().empty()) start = start.parent_path();
    std::vector<fs::path> missing;
    // Walks up to the nearest folder that exists, collecting the missing ones deepest first. With
    // only /data there, /data/x/y collects /data/x/y and then /data/x.
    for (fs::path at = start; !at.empty(); at = at.parent_path()) {
        std::error_code error;
        if (fs::exists(at, error)) break;
        missing.push_back(at);
        // The root is its own parent, so without this the walk could go on forever.
        if (at == at.parent_path()) break;
    }
    // Backwards, because mkdir needs the parent to exist.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is no failure, since another process may have made the folder since the walk.
        // Whether it is a folder of this user's is checked below.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            throw fs::filesystem_error("can't create the folder", *it, std::error_code(errno, std::generic_category()));
    }
    struct stat info {};
    if (::stat(start.c_str(), &info) != 0)
        throw fs::filesystem_error("can't use the folder", start, std::error_code(errno, std::generic_category()));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        throw fs::filesystem_error("not a folder of this user's own", start,
                                   std::make_error_code(std::errc::permission_denied));
    // A folder that was there before with a wider mode, such as 0755, is narrowed to 0700.
    // Existing folders above it keep their modes.
    if ((info.st_mode & 0777) != 0700 && ::chmod(start.c_str(), 0700) != 0)
        throw fs::filesystem_error("can't make the folder private", start,
                                   std::error_code(errno, std::generic_category()));
}

fs::path Library::runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !fs::path(runtime).is_absolute())
        throw PlainError("There's no private runtime folder ($XDG_RUNTIME_DIR) to write the files in.");
    // lstat: a link could lead anywhere, also into a folder others read.
    struct stat info {};
    // Unlike makePrivateFolder, this changes nothing: a runtime folder with mode 0755 is refused,
    // not narrowed.
    if (::lstat(runtime, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 0777) != 0700)
        throw PlainError("The runtime folder " + std::string(runtime) +
                         " isn't a private folder of this user's, so no files are written there.");
    return runtime;
}

} // namespace qor
