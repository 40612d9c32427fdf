// Sealed files that no document row holds, and the partial files an interrupted write left behind.

#include "base/ContentLocks.h"
#include "store/documents/DocumentStore.h"

#include <regex>

namespace qor {

namespace fs = std::filesystem;

bool DocumentStore::removeUnheldFile(const std::string& sha256) noexcept {
    try {
        const bool held = core_.database().withConnection([&](const SQLConnection& c) {
            return !c.query("SELECT 1 FROM documents WHERE sha256 = ?1", {sha256}).empty();
        });
        if (held) return false;
        std::error_code ignored;
        fs::remove(core_.sealedFileURL(sha256), ignored);
        fs::remove(core_.filesDirectory() / (sha256 + ".pdf"), ignored);
        return true;
    } catch (const std::exception&) {
        // The library closed meanwhile: the next opening looks again.
        return false;
    }
}

void DocumentStore::removeStoredFiles(const std::string& sha256) noexcept {
    try {
        // A new intake of the same content may have added its row since the deletion: its file stays.
        const auto guard = lockContent(sha256);
        removeUnheldFile(sha256);
    } catch (const std::exception&) {
        // A file left behind is harmless, and it is what a person would need to recover the document.
    }
}

void DocumentStore::removePartialFiles() {
    static const std::regex partialName("^[0-9a-f]{64}\\.sealed\\.partial$");
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(core_.filesDirectory(), error); !error && it != fs::directory_iterator();
         it.increment(error))
        if (std::regex_match(it->path().filename().string(), partialName)) found.push_back(it->path());
    // No write runs while the store opens: a partial file is what an interrupted one left. A whole
    // sealed file stays even when no row names it: the database may be an older copy than the
    // files, and the file is what a person needs to get the document back.
    for (const fs::path& file : found) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

} // namespace qor
