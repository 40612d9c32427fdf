#pragma once

// Backup archives as the tests read and make them, with libarchive itself: the entries an archive
// holds, and archives of hand-made entries, hostile ones among them, on their own or added to a
// real backup.

#include <archive_entry.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qor::test {

// An entry as the archive holds it.
struct StoredEntry {
    unsigned type = 0;
    std::int64_t uid = -1;
    std::int64_t gid = -1;
    bool named = false; // an owner or group name
    std::string data;
};

std::map<std::string, StoredEntry> archiveEntries(const std::filesystem::path& archive);

struct MadeEntry {
    MadeEntry(std::string path, unsigned type = AE_IFREG, std::string data = {}, std::string link = {})
        : path(std::move(path)), type(type), data(std::move(data)), link(std::move(link)) {}
    std::string path;
    unsigned type;
    std::string data;
    std::string link; // the target of a symbolic link, or of a hard link for a file
    // A sparse file of this size: a hole, then data at its end, or the data first when dataFirst.
    std::int64_t sparseSize = 0;
    bool dataFirst = false;
};

MadeEntry sparseEntry(std::string path, std::int64_t size);
// The data, then a hole up to size.
MadeEntry paddedEntry(std::string path, std::string data, std::int64_t size);

// A pax archive of the made entries, after those of the archive from, copied as they are.
void writeArchive(const std::filesystem::path& file, const std::vector<MadeEntry>& made,
                  const std::filesystem::path& from = {});

} // namespace qor::test
