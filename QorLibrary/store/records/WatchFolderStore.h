#pragma once

// The watched-folder family of the store: the folder the library takes new files from and the files
// already seen in it, known by name and modification time.

#include "records/TriggerSite.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class WatchFolderStore {
public:
    explicit WatchFolderStore(StoreCore& core);
    WatchFolderStore(const WatchFolderStore&) = delete;
    WatchFolderStore& operator=(const WatchFolderStore&) = delete;

    std::optional<std::pair<std::string, SQLBlob>> watchFolder();
    void setWatchFolder(const std::string& path, const SQLBlob& bookmark, bool keepSeen);
    void clearWatchFolder();
    std::vector<WatchedFile> unseenFiles(const std::vector<WatchedFile>& files);
    void markSeen(const std::vector<WatchedFile>& files);

private:
    StoreCore& core_;
};

} // namespace qor
