#pragma once

// What comes before the intake: the intake takes PDFs and folders of them, so the pictures in a
// dropped, chosen, handed-over or watched batch are first written as PDFs of their own in the
// staging folder, and e-mail files give up their PDF and picture attachments there. Staged files
// are removed again once the intake has sealed them; a person's own files are never touched.
//
// The kind of a file is its lower-cased extension alone. Runs on a worker thread: pictures are
// written as PDFs one after another, by the page service (intake/PictureConversion.h).

#include "intake/ImportIntake.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

namespace ImportPreparation {

// "jpg", "jpeg", "png", "heic", "heif", "tif", "tiff"
const std::set<std::string>& pictureExtensions();
bool isPicture(const std::filesystem::path& file);
bool isEmail(const std::filesystem::path& file);

struct Prepared {
    std::vector<std::filesystem::path> files; // for the intake, in the batch's order
    std::vector<std::string> unopened;        // a sentence for each picture and e-mail that gave nothing readable
    std::int64_t tooLarge = 0;                // pictures over 200 MB
    std::vector<std::string> refusals;        // pictures and e-mails refused by the limits
};

// "Email Intake" in the library's private staging folder, which the app empties as it starts,
// locks and quits.
std::filesystem::path stagingFolder(const ImportStore& store);

// A fresh random UUID in upper case.
std::string newUUID();

// A new private subfolder of a staging folder, named by a fresh upper-case UUID, so that no two
// batches of staged files share one.
std::filesystem::path newStagingFolder(const std::filesystem::path& staging);

// The pictures and e-mail files under a folder, hidden ones skipped, sorted by path.
std::vector<std::filesystem::path> expandFolder(const std::filesystem::path& folder);

// Keeps folders and other files as they are (the intake takes a folder's PDFs and counts other
// files), and appends each picture's staged PDF and each e-mail's saved attachments after them.
Prepared prepare(const std::vector<std::filesystem::path>& locations, const std::filesystem::path& staging);

// Writes the picture as a PDF in a new subfolder of the staging folder, records where it came from
// ("converted_from": the picture's digest) for the intake and adds it to the prepared files; a
// picture that can't be written is counted there instead, as too large, refused or unopened, with
// why.
void stagePicture(const std::filesystem::path& picture, const std::filesystem::path& staging, Prepared& prepared);

// Forgets the files' recorded origins and removes those in subfolders of the staging folder,
// with their subfolders once empty. Anything elsewhere is left alone.
void discardStagedFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& staging);

// A batch prepared and sealed, waiting for its rows; the staged files leave once the rows are added.
struct Sealed {
    ImportIntake::Sealed sealed;
    std::vector<std::filesystem::path> discarded; // the locations and the prepared files
    std::filesystem::path staging;
};

// prepare and the intake's sealing half, with pictures and e-mails that gave nothing counted as
// unreadable. Reads no row and writes none, so it runs on any thread.
Sealed prepareAndSeal(const std::vector<std::filesystem::path>& locations, const ImportStore& store);
Sealed prepareAndSeal(const std::vector<std::filesystem::path>& locations, const ImportStore& store,
                      const std::filesystem::path& staging);
// The intake's adding half, then the staged files discarded: on the thread that writes the store.
IntakeSummary addSealed(const Sealed& sealed, ImportStore& store, const std::string& origin);

// prepare, the intake, then the staged files discarded; failures count as unreadable.
IntakeSummary takeIn(const std::vector<std::filesystem::path>& locations, ImportStore& store,
                     const std::string& origin);
IntakeSummary takeIn(const std::vector<std::filesystem::path>& locations, ImportStore& store, const std::string& origin,
                     const std::filesystem::path& staging);

} // namespace ImportPreparation
} // namespace qor
