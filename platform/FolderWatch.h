#pragma once

// A wake-up for one folder: inotify tells when a file directly in it was written, moved in or
// removed. It only says "look again"; what counts as a new file is for whoever looks.

#include <filesystem>
#include <string>

namespace qor {

class FolderWatch {
public:
    // Throws std::system_error when the folder cannot be watched.
    explicit FolderWatch(const std::filesystem::path& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Readable when something happened; for the caller's event loop.
    int descriptor() const { return fd; }
    // Reads every waiting event without blocking; whether any concerned the folder's files.
    bool drain();
    // The folder itself was removed or moved away: the watch sees nothing more.
    bool lost() const { return gone; }

private:
    int fd = -1;
    int watch = -1;
    bool gone = false;
};

} // namespace qor
