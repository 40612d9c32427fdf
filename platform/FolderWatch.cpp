/*
 * Wraps one non-blocking inotify descriptor that lives as long as the object. The caller polls it
 * and then calls drain, which empties the queue and notes whether the folder itself has gone.
 */
#include "platform/FolderWatch.h"

#include <cerrno>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

namespace qor {

FolderWatch::FolderWatch(const std::filesystem::path& folder) {
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
    watch = inotify_add_watch(fd, folder.c_str(),
                              IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (watch < 0) {
        // close may overwrite errno, so it is saved first. The destructor does not run when a
        // constructor throws, hence the close here.
        const int error = errno;
        close(fd);
        throw std::system_error(error, std::generic_category(), "inotify_add_watch " + folder.string());
    }
}

FolderWatch::~FolderWatch() {
    if (fd >= 0) close(fd);
}

bool FolderWatch::drain() {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // An empty queue ends the loop here, since the descriptor never blocks.
        if (n <= 0) return any;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) gone = true;
            any = true;
            // Events vary in length: len counts the name and its padding after the fixed header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace qor
