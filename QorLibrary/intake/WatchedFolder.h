#pragma once

// The library's watched folder: the PDFs, pictures and e-mail files saved directly in it are taken
// in once each, a file counting as seen by its name and modification time. Files already there
// when the folder is chosen are marked seen and never imported; a file is left until it has not
// changed for settleSeconds, so that one still being written waits for a later scan.

#include "intake/ImportIntake.h"
#include "intake/ImportPreparation.h"
#include "records/TriggerSite.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace qor {

class ImportStore;

namespace WatchedFolder {

inline constexpr double settleSeconds = 5;
inline constexpr int pollSeconds = 30;
inline constexpr const char* source = "watched_folder";

// "pdf", "eml" and the picture extensions, by the lower-cased extension alone.
bool accepted(const std::filesystem::path& file);
// The regular files directly in the folder that are accepted, hidden ones skipped, in name order;
// with a cut-off only those modified at or before it. Empty when the folder can't be listed.
std::vector<WatchedFile> list(const std::filesystem::path& folder, std::optional<double> cutoff);
// The stored folder when it is still there; a folder renamed beside itself is followed and stored
// under its new path, its seen files kept.
std::optional<std::filesystem::path> resolve(ImportStore& store);
// Makes the folder the watched one and marks every file already in it as seen. Throws when the
// folder is not one, or for the store's errors.
void choose(const std::filesystem::path& folder, ImportStore& store);

struct Scan {
    std::vector<WatchedFile> taken;
    IntakeSummary summary;
};
// One look at the folder at now (seconds since 1970): the new settled files taken in and marked
// seen. None without a folder or without anything new.
std::optional<Scan> scan(ImportStore& store, double now);
// The same look in three steps, so that the hashing and sealing between the store's two steps can
// run on another thread: the new settled files, none without a folder;
std::vector<WatchedFile> fresh(ImportStore& store, double now);
// those files prepared and sealed, which reads no row and writes none;
ImportPreparation::Sealed seal(const std::vector<WatchedFile>& files, const ImportStore& store);
// and their rows added and the files marked seen.
Scan taken(const std::vector<WatchedFile>& files, const ImportPreparation::Sealed& sealed, ImportStore& store);

} // namespace WatchedFolder
} // namespace qor
