/*
 * Opens, measures and reads regular files through a descriptor, and lists folder trees. open looks
 * at the kind twice, by name before opening and again on the descriptor, because the name may
 * stand for something else by then. size and read work on that descriptor, so they concern the
 * file that was checked whatever becomes of its name; their path serves only the error text. walk
 * stands apart: it puts listing failures in its result and goes on.
 */
#include "intake/OutsideFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace qor::OutsideFile {

namespace fs = std::filesystem;

namespace {

fs::filesystem_error unreadable(const fs::path& file, int error) {
    return fs::filesystem_error("can't read", file, std::error_code(error, std::generic_category()));
}

std::string kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "something other than a file";
}

// What the name stands for, said of the link when it is one.
void refuseUnlessRegular(const fs::path& file, mode_t mode) {
    if (S_ISREG(mode)) return;
    // mode comes from stat or fstat, which look past a link, so lstat is asked about the name
    // itself. When lstat fails, the message simply leaves the link out.
    struct stat own {};
    const bool link = ::lstat(file.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    throw NotAFile(link ? "it's a link to " + kindOf(mode) + ", not to a file"
                        : "it's " + kindOf(mode) + ", not a file");
}

} // namespace

UniqueFd open(const fs::path& file) {
    struct stat facts {};
    if (::stat(file.c_str(), &facts) != 0) throw unreadable(file, errno);
    refuseUnlessRegular(file, facts.st_mode);
    // Without O_NONBLOCK, a pipe put in the file's place since would hold the open until a writer came.
    UniqueFd opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!opened) throw unreadable(file, errno);
    if (::fstat(opened.get(), &facts) != 0) throw unreadable(file, errno);
    refuseUnlessRegular(file, facts.st_mode);
    return opened;
}

std::uintmax_t size(const UniqueFd& file, const fs::path& path) {
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0) throw unreadable(path, errno);
    return std::uintmax_t(facts.st_size);
}

std::string read(const UniqueFd& file, const fs::path& path, std::size_t bytes) {
    std::string read(bytes, '\0');
    for (std::size_t got = 0; got < read.size();) {
        const ssize_t n = ::read(file.get(), read.data() + got, read.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw unreadable(path, errno);
        // The file ended before the promised bytes came, so it has shrunk since it was measured.
        // read sets no errno at the end of a file, hence the EIO.
        if (n == 0) throw unreadable(path, EIO);
        got += std::size_t(n);
    }
    return read;
}

FolderContents walk(const fs::path& folder) {
    FolderContents found;
    std::vector<fs::path> waiting{folder};
    while (!waiting.empty()) {
        const fs::path current = std::move(waiting.back());
        waiting.pop_back();
        std::vector<fs::path> inside;
        std::error_code error;
        for (fs::directory_iterator entry(current, error), end; !error && entry != end; entry.increment(error)) {
            const fs::path& name = entry->path();
            if (name.filename().string().starts_with(".")) continue;
            std::error_code unknown;
            // The kind of the name itself, not of a link's target: a link to a folder is listed
            // but not entered, so links can't lead the walk in circles.
            const fs::file_type kind = entry->symlink_status(unknown).type();
            if (unknown) {
                found.unlisted.emplace_back(name, unknown);
                continue;
            }
            found.names.push_back(name);
            if (kind == fs::file_type::directory) inside.push_back(name);
        }
        // An error also ends the loop above, and the names found until then stay in the result.
        if (error) found.unlisted.emplace_back(current, error);
        for (fs::path& name : inside) waiting.push_back(std::move(name));
    }
    return found;
}

} // namespace qor::OutsideFile
