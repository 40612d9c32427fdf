// The watched folder and the files already taken from it, known by name and modification time.

#include "store/records/WatchFolderStore.h"

#include <filesystem>

namespace qor {

namespace {

// Reduces a path to its file name. unseenFiles and markSeen must both use it, or files marked as
// seen would not be found again. With the name alone, a folder reached by another path still
// recognizes its files.
std::string lastComponent(const std::string& path) { return std::filesystem::path(path).filename().string(); }

} // namespace

WatchFolderStore::WatchFolderStore(StoreCore& core) : core_(core) {}

// Gives nullopt when no folder is set, and also when either the path or the bookmark is NULL, so a
// caller gets both or neither.
std::optional<std::pair<std::string, SQLBlob>> WatchFolderStore::watchFolder() {
    const SQLRows rows = core_.database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT path, bookmark FROM watch_folder"); });
    if (rows.empty()) return std::nullopt;
    auto path = rows[0][0].textValue();
    auto bookmark = rows[0][1].blobValue();
    if (!path || !bookmark) return std::nullopt;
    return std::pair{std::move(*path), std::move(*bookmark)};
}

// The old path has to be read before the row with the fixed id 1 is replaced. Going from /a to /b
// with keepSeen false clears the list; with keepSeen true it stays. With no folder stored, current
// is empty and differs from path, so leftovers are cleared too.
void WatchFolderStore::setWatchFolder(const std::string& path, const SQLBlob& bookmark, bool keepSeen) {
    core_.database().transaction([&](const SQLConnection& c) {
        const SQLRows rows = c.query("SELECT path FROM watch_folder");
        const auto current = rows.empty() ? std::nullopt : rows[0][0].textValue();
        // Another folder starts with nothing seen; the same one again keeps its list.
        if (!keepSeen && current != path) c.execute("DELETE FROM watch_seen");
        c.execute("INSERT OR REPLACE INTO watch_folder (id, path, bookmark) VALUES (1, ?1, ?2)", {path, bookmark});
    });
}

void WatchFolderStore::clearWatchFolder() {
    core_.database().transaction([](const SQLConnection& c) {
        c.execute("DELETE FROM watch_folder");
        c.execute("DELETE FROM watch_seen");
    });
}

// A file counts as seen only when name and modification time both match exactly, so one that was
// changed under the same name is returned again. The input order is kept.
std::vector<WatchedFile> WatchFolderStore::unseenFiles(const std::vector<WatchedFile>& files) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        std::vector<WatchedFile> unseen;
        for (const WatchedFile& file : files) {
            const std::string name = lastComponent(file.path);
            bool seen = false;
            for (const SQLRow& row : c.query("SELECT path FROM watch_seen WHERE modified = ?1", {file.modified}))
                seen = seen || row[0].textValue().value_or("") == name;
            if (!seen) unseen.push_back(file);
        }
        return unseen;
    });
}

// Ignoring conflicts lets a batch contain files that are already marked without failing the whole
// transaction.
void WatchFolderStore::markSeen(const std::vector<WatchedFile>& files) {
    core_.database().transaction([&](const SQLConnection& c) {
        for (const WatchedFile& file : files)
            c.execute("INSERT OR IGNORE INTO watch_seen (path, modified) VALUES (?1, ?2)",
                      {lastComponent(file.path), file.modified});
    });
}

} // namespace qor
