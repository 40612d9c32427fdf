#include "testing/ArchiveTestSupport.h"

#include <archive.h>
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

namespace qor::test {

namespace {

bool named(const char* name) { return name && *name; }

} // namespace

std::map<std::string, StoredEntry> archiveEntries(const std::filesystem::path& archivePath) {
    std::map<std::string, StoredEntry> entries;
    struct archive* reader = archive_read_new();
    archive_read_support_format_tar(reader);
    EXPECT_EQ(archive_read_open_filename(reader, archivePath.c_str(), 65536), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        StoredEntry stored{archive_entry_filetype(entry),
                           archive_entry_uid(entry),
                           archive_entry_gid(entry),
                           named(archive_entry_uname(entry)) || named(archive_entry_gname(entry)),
                           {}};
        char buffer[65536];
        for (la_ssize_t got; (got = archive_read_data(reader, buffer, sizeof buffer)) > 0;)
            stored.data.append(buffer, static_cast<std::size_t>(got));
        entries[archive_entry_pathname(entry)] = std::move(stored);
    }
    archive_read_free(reader);
    return entries;
}

MadeEntry sparseEntry(std::string path, std::int64_t size) {
    MadeEntry made(std::move(path), AE_IFREG, std::string(4096, 'z'));
    made.sparseSize = size;
    return made;
}

MadeEntry paddedEntry(std::string path, std::string data, std::int64_t size) {
    MadeEntry made(std::move(path), AE_IFREG, std::move(data));
    made.sparseSize = size;
    made.dataFirst = true;
    return made;
}

void writeArchive(const std::filesystem::path& file, const std::vector<MadeEntry>& made,
                  const std::filesystem::path& from) {
    struct archive* writer = archive_write_new();
    archive_write_set_format_pax(writer);
    archive_write_set_options(writer, "hdrcharset=BINARY");
    ASSERT_EQ(archive_write_open_filename(writer, file.c_str()), ARCHIVE_OK);
    if (!from.empty()) {
        struct archive* reader = archive_read_new();
        archive_read_support_format_tar(reader);
        ASSERT_EQ(archive_read_open_filename(reader, from.c_str(), 65536), ARCHIVE_OK);
        archive_entry* entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            archive_write_header(writer, entry);
            char buffer[65536];
            for (la_ssize_t got; (got = archive_read_data(reader, buffer, sizeof buffer)) > 0;)
                archive_write_data(writer, buffer, static_cast<std::size_t>(got));
        }
        archive_read_free(reader);
    }
    for (const MadeEntry& m : made) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, m.path.c_str());
        archive_entry_set_filetype(entry, m.type);
        archive_entry_set_perm(entry, 0644);
        if (m.type == AE_IFLNK) archive_entry_set_symlink(entry, m.link.c_str());
        if (m.type == AE_IFREG && !m.link.empty()) archive_entry_set_hardlink(entry, m.link.c_str());
        if (m.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
        archive_entry_set_size(entry, m.sparseSize ? m.sparseSize : std::int64_t(m.data.size()));
        if (m.sparseSize)
            archive_entry_sparse_add_entry(entry, m.dataFirst ? 0 : m.sparseSize - std::int64_t(m.data.size()),
                                           std::int64_t(m.data.size()));
        archive_write_header(writer, entry);
        if (!m.data.empty()) archive_write_data(writer, m.data.data(), m.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

} // namespace qor::test
