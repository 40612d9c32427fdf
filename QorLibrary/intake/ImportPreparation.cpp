/*
 * Turns a mixed batch of files and folders into one the PDF intake can take, then clears up after
 * it. Control runs from prepare, which writes pictures as PDFs and saves e-mail attachments under
 * a staging folder, through the intake's sealing to its adding of rows, and ends in
 * discardStagedFiles. Prepared carries the files and the failures of the first step on into the
 * intake's summary. Staged files and their recorded origins have to last until the rows are added,
 * so discarding comes last.
 */
#include "intake/ImportPreparation.h"

#include "store/ImportStore.h"
#include "opening/Library.h"
#include "intake/MailAttachments.h"
#include "intake/OutsideFile.h"
#include "intake/PictureConversion.h"

#include <QorPages/FileError.h>
#include <QorPages/PagesClient.h>

#include <openssl/rand.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace qor::ImportPreparation {

namespace fs = std::filesystem;

namespace {

// "Scan.PDF" gives "pdf". A name without an extension gives an empty string, and so does ".jpg",
// which std::filesystem takes for a stem.
std::string lowerExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// A location that is missing or can't be examined counts as no folder instead of throwing, so
// prepare goes on with it as a single file.
bool isFolder(const fs::path& location) {
    std::error_code error;
    return fs::is_directory(location, error);
}

// Compares whole path components after links and ".." are resolved: with the root "/t/Email",
// "/t/Email/A/x.pdf" is below it, but "/t/Email2/x.pdf" isn't, and neither is a file lying
// directly in the root. discardStagedFiles deletes on this answer.
bool isBelow(const fs::path& file, const fs::path& staging) {
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(file, error).parent_path();
    const fs::path root = fs::weakly_canonical(staging, error);
    if (error || folder == root) return false;
    const auto [end, unused] = std::mismatch(root.begin(), root.end(), folder.begin(), folder.end());
    return end == root.end();
}

} // namespace

std::string newUUID() {
    unsigned char bytes[16] = {};
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
    // A random UUID carries version 4 in the high half of byte 6 and its variant in the top two
    // bits of byte 8: 0xAB becomes 0x4B, and 0xFF becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

fs::path newStagingFolder(const fs::path& staging) {
    const fs::path folder = staging / newUUID();
    Library::makePrivateFolder(folder);
    return folder;
}

const std::set<std::string>& pictureExtensions() {
    static const std::set<std::string> extensions{"jpg", "jpeg", "png", "heic", "heif", "tif", "tiff"};
    return extensions;
}

bool isPicture(const fs::path& file) { return pictureExtensions().contains(lowerExtension(file)); }

bool isEmail(const fs::path& file) { return lowerExtension(file) == "eml"; }

fs::path stagingFolder(const ImportStore& store) {
    return Library::temporaryFolder(store.filesDirectory().parent_path()) / "Email Intake";
}

std::vector<fs::path> expandFolder(const fs::path& folder) {
    // A folder that couldn't be listed is named by the intake, which walks the same folder for PDFs.
    std::vector<fs::path> found = OutsideFile::walk(folder).names;
    // PDFs are dropped too: prepare hands the folder itself to the intake, which finds them there,
    // so keeping them here would count them twice.
    std::erase_if(found, [](const fs::path& entry) { return !isPicture(entry) && !isEmail(entry); });
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    return found;
}

namespace {

// Why a picture the page service found no picture in isn't one: a PDF given a picture's name says
// what would take it in.
std::string notAPicture(const fs::path& picture) {
    // Stays zero when the file can't be opened or gives fewer than five bytes, so the general
    // reason is told.
    char start[5] = {};
    try {
        const UniqueFd in = OutsideFile::open(picture);
        if (::read(in.get(), start, sizeof start) != ssize_t(sizeof start))
            std::fill(std::begin(start), std::end(start), 0);
    } catch (const std::exception&) {}
    if (std::string_view(start, sizeof start) == "%PDF-")
        return "it's a PDF with a picture's name. Give it a name that ends in .pdf and add it again";
    return "it isn't a picture, or it's damaged";
}

} // namespace

// Success returns from inside the try; each failure handled here falls out of its catch to the
// clean-up at the end, which removes the subfolder with whatever was written of the PDF.
void stagePicture(const fs::path& picture, const fs::path& staging, Prepared& prepared) {
    fs::path folder;
    auto unopened = [&](const std::string& reason) { prepared.unopened.push_back(unopenedSentence(picture, reason)); };
    try {
        folder = newStagingFolder(staging);
        // The ending is added, not replaced, so "plan.v2.png" becomes "plan.v2.pdf";
        // replace_extension on the stem would make it "plan.pdf".
        fs::path pdf = folder / picture.stem();
        pdf += ".pdf";
        const std::string digest = PictureConversion::stablePDFDigest(picture, pdf);
        ImportIntake::setOrigin({{"converted_from", digest}}, pdf);
        prepared.files.push_back(std::move(pdf));
        return;
    } catch (const PictureConversion::TooLarge&) {
        ++prepared.tooLarge;
    } catch (const OutsideFile::NotAFile& notAFile) {
        unopened(notAFile.what());
    } catch (const PictureRefused& refused) {
        prepared.refusals.push_back("Not imported: " + listedName(picture) + " " + refused.what() + ".");
    } catch (const FileError& error) {
        unopened(error.code == FileError::Code::fileReadCorruptFile ? notAPicture(picture)
                                                                    : "its PDF couldn't be written");
    } catch (const PagesTimeout&) {
        unopened("writing it as a PDF took longer than " + std::to_string(PictureConversion::deadline.count()) +
                 " seconds");
    } catch (const fs::filesystem_error& error) {
        // An empty folder path means newStagingFolder threw before the picture was touched, so the
        // reason names the staging folder and not the picture.
        unopened(folder.empty() ? "there was no folder to write its PDF in (" + error.code().message() + ")"
                                : "it can't be read (" + error.code().message() + ")");
    } catch (const std::exception&) {
        unopened("writing it as a PDF failed. Try again");
    }
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
}

Prepared prepare(const std::vector<fs::path>& locations, const fs::path& staging) {
    Prepared prepared;
    for (const fs::path& location : locations) {
        const bool folder = isFolder(location);
        const std::vector<fs::path> files = folder ? expandFolder(location) : std::vector<fs::path>{location};
        // E-mails wait until the location's other files are done, so their attachments follow its
        // pictures.
        std::vector<fs::path> emails;
        if (folder) prepared.files.push_back(location);
        for (const fs::path& file : files) {
            if (isEmail(file))
                emails.push_back(file);
            else if (isPicture(file))
                stagePicture(file, staging, prepared);
            else if (!folder)
                prepared.files.push_back(file);
        }
        for (const fs::path& email : emails) {
            const MailAttachments::Saved saved =
                MailAttachments::save(email, [&] { return newStagingFolder(staging); });
            for (const fs::path& attachment : saved.files) {
                if (!isPicture(attachment)) {
                    prepared.files.push_back(attachment);
                    continue;
                }
                // The picture is in the clear outside the library: once its PDF is written, or it
                // couldn't be, it goes.
                stagePicture(attachment, staging, prepared);
                // stagePicture put the PDF in a subfolder of its own, so removing the attachment
                // and its emptied subfolder leaves the PDF standing.
                discardStagedFiles({attachment}, staging);
            }
            prepared.unopened.insert(prepared.unopened.end(), saved.unopened.begin(), saved.unopened.end());
            if (saved.refusal) prepared.refusals.push_back(*saved.refusal);
        }
    }
    return prepared;
}

void discardStagedFiles(const std::vector<fs::path>& files, const fs::path& staging) {
    ImportIntake::forgetOrigins(files);
    for (const fs::path& file : files) {
        if (!isBelow(file, staging)) continue;
        std::error_code ignored;
        fs::remove(file, ignored);
        // is_empty gives false on an error, so a subfolder that still holds something or can't be
        // read stays.
        if (fs::is_empty(file.parent_path(), ignored)) fs::remove(file.parent_path(), ignored);
    }
}

Sealed prepareAndSeal(const std::vector<fs::path>& locations, const ImportStore& store) {
    return prepareAndSeal(locations, store, stagingFolder(store));
}

Sealed prepareAndSeal(const std::vector<fs::path>& locations, const ImportStore& store, const fs::path& staging) {
    const Prepared prepared = prepare(locations, staging);
    Sealed sealed{ImportIntake::seal(prepared.files, store), locations, staging};
    // Keeps count and sentences in step: two pictures that failed here and one unnamed file from
    // the intake give 3 unreadable with two sentences, which leaves one for unreadableSentences to
    // count.
    sealed.sealed.summary.unreadable += std::int64_t(prepared.unopened.size());
    // Told in the order the files were met: pictures and e-mails were before the intake's own.
    sealed.sealed.summary.unopened.insert(sealed.sealed.summary.unopened.begin(), prepared.unopened.begin(),
                                          prepared.unopened.end());
    sealed.sealed.summary.tooLarge += prepared.tooLarge;
    sealed.sealed.summary.refusals = prepared.refusals;
    // The locations are in the list already, so their origins are forgotten along with those of
    // the staged files.
    sealed.discarded.insert(sealed.discarded.end(), prepared.files.begin(), prepared.files.end());
    return sealed;
}

IntakeSummary addSealed(const Sealed& sealed, ImportStore& store, const std::string& origin) {
    // The origins recorded by stagePicture and by callers go into the custody events, so this has
    // to finish before discardStagedFiles forgets them.
    const IntakeSummary summary = ImportIntake::add(sealed.sealed, store, origin);
    discardStagedFiles(sealed.discarded, sealed.staging);
    return summary;
}

IntakeSummary takeIn(const std::vector<fs::path>& locations, ImportStore& store, const std::string& origin) {
    return takeIn(locations, store, origin, stagingFolder(store));
}

IntakeSummary takeIn(const std::vector<fs::path>& locations, ImportStore& store, const std::string& origin,
                     const fs::path& staging) {
    return addSealed(prepareAndSeal(locations, store, staging), store, origin);
}

} // namespace qor::ImportPreparation
