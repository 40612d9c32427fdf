/*
 * Keeps one folder under watch and hands its new files to the import. scan chains the steps: fresh
 * resolves the stored folder, lists it and drops the seen files, seal prepares the rest, and taken
 * adds their rows. The store holds all lasting state: the folder's path, its identity blob and the
 * seen files. Files are marked seen only after their rows are added, so an import that throws
 * leaves them for the next scan.
 */
#include "intake/WatchedFolder.h"

#include "intake/ImportPreparation.h"
#include "store/ImportStore.h"
#include "store/records/WatchFolderStore.h"
#include "base/PlainError.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace qor::WatchedFolder {
namespace {

namespace fs = std::filesystem;

// tolower is undefined for negative values, so bytes above 0x7F must pass through it as unsigned
// char.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Linux has no bookmark: the folder's device and inode stand in, to find it again after a rename.
SQLBlob identity(const fs::path& folder) {
    struct stat info {};
    // An empty blob means the folder couldn't be examined; choose refuses it, and resolve must not
    // compare by it.
    if (stat(folder.c_str(), &info) != 0) return {};
    SQLBlob blob(sizeof info.st_dev + sizeof info.st_ino);
    std::memcpy(blob.data(), &info.st_dev, sizeof info.st_dev);
    std::memcpy(blob.data() + sizeof info.st_dev, &info.st_ino, sizeof info.st_ino);
    return blob;
}

std::optional<fs::path> renamedBeside(const fs::path& stored, const SQLBlob& bookmark) {
    std::error_code error;
    // Only the old parent folder is searched, one level deep; a parent that can't be listed gives
    // no match.
    for (const fs::directory_entry& entry : fs::directory_iterator(stored.parent_path(), error))
        if (entry.is_directory(error) && identity(entry.path()) == bookmark) return entry.path();
    return std::nullopt;
}

double modifiedSeconds(const struct stat& info) {
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

} // namespace

bool accepted(const fs::path& file) {
    const std::string extension = lowered(file.extension().string());
    // "scan" has the extension "" and "scan." has "."; neither leaves anything after the dot.
    if (extension.size() < 2) return false;
    const std::string bare = extension.substr(1);
    return bare == "pdf" || bare == "eml" || ImportPreparation::pictureExtensions().count(bare) > 0;
}

std::vector<WatchedFile> list(const fs::path& folder, std::optional<double> cutoff) {
    std::vector<WatchedFile> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const fs::path& path = entry.path();
        if (path.filename().string().starts_with(".") || !accepted(path)) continue;
        struct stat info {};
        // lstat doesn't follow links, so a symbolic link is passed over even when it leads to a
        // regular file.
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const double modified = modifiedSeconds(info);
        if (cutoff && modified > *cutoff) continue;
        files.push_back({path.string(), modified});
    }
    std::sort(files.begin(), files.end(), [](const WatchedFile& a, const WatchedFile& b) { return a.path < b.path; });
    return files;
}

std::optional<fs::path> resolve(ImportStore& store) {
    const auto stored = store.watched().watchFolder();
    if (!stored) return std::nullopt;
    const fs::path path = stored->first;
    std::error_code error;
    // A folder stored without an identity is accepted by its path alone; otherwise a different
    // folder now under the old name is turned down.
    if (fs::is_directory(path, error) && (stored->second.empty() || identity(path) == stored->second)) return path;
    const auto moved = stored->second.empty() ? std::nullopt : renamedBeside(path, stored->second);
    if (!moved) return std::nullopt;
    store.watched().setWatchFolder(moved->string(), stored->second, true);
    return moved;
}

void choose(const fs::path& folder, ImportStore& store) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw PlainError("That isn't a folder.");
    const SQLBlob bookmark = identity(folder);
    if (bookmark.empty()) throw PlainError("That folder can't be opened.");
    const fs::path canonical = fs::canonical(folder, error);
    store.watched().setWatchFolder((error ? folder : canonical).string(), bookmark, false);
    // No cut-off here: files saved within the last settleSeconds must be marked too, or they would
    // be imported later.
    store.watched().markSeen(list(error ? folder : canonical, std::nullopt));
}

std::optional<Scan> scan(ImportStore& store, double now) {
    const std::vector<WatchedFile> files = fresh(store, now);
    if (files.empty()) return std::nullopt;
    return taken(files, seal(files, store), store);
}

std::vector<WatchedFile> fresh(ImportStore& store, double now) {
    const auto folder = resolve(store);
    if (!folder) return {};
    // With now at 1000, a file modified at 995 is listed and one modified at 995.5 waits.
    return store.watched().unseenFiles(list(*folder, now - settleSeconds));
}

ImportPreparation::Sealed seal(const std::vector<WatchedFile>& files, const ImportStore& store) {
    std::vector<fs::path> paths;
    for (const WatchedFile& file : files) paths.emplace_back(file.path);
    return ImportPreparation::prepareAndSeal(paths, store);
}

Scan taken(const std::vector<WatchedFile>& files, const ImportPreparation::Sealed& sealed, ImportStore& store) {
    Scan result{files, ImportPreparation::addSealed(sealed, store, source)};
    // The whole list is marked, whatever the summary says, so a file that couldn't be opened isn't
    // tried again until its modification time changes.
    store.watched().markSeen(files);
    return result;
}

} // namespace qor::WatchedFolder
