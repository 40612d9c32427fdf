#pragma once

// Files handed to the intake come from outside: a name may stand for a named pipe, a device or a
// socket, or link to one. Those are refused before anything opens them, with what they are, and
// the open itself never waits for a writer, so that a pipe swapped in at the last moment can't
// hold the intake (and with it the quit) for good.

#include "services/UniqueFd.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qor::OutsideFile {

// Not a regular file; what() tells what it is instead: "it's a named pipe, not a file".
struct NotAFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file opened for reading. Throws NotAFile, or std::filesystem::filesystem_error when it can't
// be opened at all.
UniqueFd open(const std::filesystem::path& file);

// The size of a file opened by open.
std::uintmax_t size(const UniqueFd& file, const std::filesystem::path& path);

// The first bytes of a file opened by open, as many as its size said: what is written after that
// is not read, so a file that grows past its check costs no more than the check allowed. Throws
// std::filesystem::filesystem_error when the file gives fewer.
std::string read(const UniqueFd& file, const std::filesystem::path& path, std::size_t bytes);

// What the walk of a folder found: every name below it but those that start with "." and all below
// them, in no set order, and each folder below it that couldn't be listed whole or name whose kind
// couldn't be read, with why.
struct FolderContents {
    std::vector<std::filesystem::path> names;
    std::vector<std::pair<std::filesystem::path, std::error_code>> unlisted;
};

// The folder and the folders in it, not those a link names, each listed whole and closed before
// the next is opened: a folder nested as deep as names go holds one descriptor, not one a level,
// and a folder that can't be listed leaves the others listed.
FolderContents walk(const std::filesystem::path& folder);

} // namespace qor::OutsideFile
