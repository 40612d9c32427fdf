#pragma once

// The one door through which files enter the library. Each PDF is checked for kind and size,
// hashed, sealed once per content into the files folder and added as a queued document with its
// "document_added" custody event. Callers that know where a file came from leave its details in
// the origin table first; intake hands them to the custody event and forgets them.
//
// Intake reads and seals whole files: run it off the user interface thread. Several intakes may run
// at once, on any threads. It comes in two halves: sealing reads and writes files only, so it runs
// on any thread, and adding writes the rows, on the thread that writes the store.

#include "intake/OutsideFile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class ImportStore;

struct IntakeSummary {
    std::int64_t queued = 0;           // new, or failed before and queued again
    std::int64_t alreadyInLibrary = 0; // same content already held
    std::int64_t tooLarge = 0;
    std::int64_t unreadable = 0; // could not be sized, read, hashed, sealed or added
    std::int64_t notPDF = 0;     // given directly without a "pdf" extension
    // Pictures and e-mails refused by the limits on what they declare, a sentence each:
    // "Not imported: scan.png declares 70000 × 70000 pixels, …".
    std::vector<std::string> refusals;
    std::int64_t bankFiles = 0; // of notPDF: CSV files, which the bank import takes
    // Of unreadable, a sentence for each file whose name is known, with why it couldn't be opened:
    // "Couldn't open scan.tif: it isn't a picture, or it's damaged."
    std::vector<std::string> unopened{};
    std::int64_t otherPictures = 0; // of notPDF: GIF, BMP and WebP pictures, which aren't written as PDFs
    bool operator==(const IntakeSummary&) const = default;
};
// The summary of one intake taken into the summary of the batches before it: counts added, each
// file's sentence kept in the order its batch ended.
IntakeSummary& operator+=(IntakeSummary& total, const IntakeSummary& batch);

// The name a document is listed by, and a sentence names its file by: the file's name as text, with
// the characters that draw nothing of their own (control characters, line and paragraph separators,
// direction overrides) as spaces.
std::string listedName(const std::filesystem::path& file);
// The sentence for a file that couldn't be opened: "Couldn't open " its listed name ": " the reason ".".
std::string unopenedSentence(const std::filesystem::path& file, const std::string& reason);
// What the summary says of its unreadable files: the sentence of each one named, then one counting
// the others ("Couldn't open 1 file.", or "Couldn't open 2 more files." after named ones).
std::vector<std::string> unreadableSentences(const IntakeSummary& summary);

// A SHA-256 digest as lower-case hexadecimal, two digits per byte.
std::string hexString(const std::array<std::uint8_t, 32>& digest);

namespace ImportIntake {

inline constexpr std::uintmax_t maxFileBytes = 209'715'200;

// Files hashed and sealed, waiting for their rows; the summary counts the files that never will.
struct Sealed {
    struct File {
        std::filesystem::path path;
        std::string digest;
        std::int64_t bytes = 0;
        bool sealedHere = false; // written by this intake, so it leaves again when no row comes to hold it
    };
    std::vector<File> files;
    IntakeSummary summary;
};

// Files and folders in the caller's order; origin labels where they came from ("iphone",
// "watched_folder" ...). Every file counts once in the summary; nothing is thrown.
IntakeSummary intake(const std::vector<std::filesystem::path>& locations, ImportStore& store,
                     const std::string& origin);
// The first half: each file checked for kind and size, hashed, and sealed unless its content is
// sealed already, several at once; the new names are flushed together, and every sealed file
// outlives a power loss by the time it returns. Reads no row and writes none.
Sealed seal(const std::vector<std::filesystem::path>& locations, const ImportStore& store);
// The second half: the rows of the sealed files added, in order, with the summary of both halves;
// the rows of up to 50 files commit together.
IntakeSummary add(const Sealed& sealed, ImportStore& store, const std::string& origin);

// The PDFs of a folder, hidden ones skipped, in path order, and the folders in it that couldn't be
// listed; any other location stands for itself.
OutsideFile::FolderContents files(const std::filesystem::path& location);

// The content digest and the number of bytes read; throws std::filesystem::filesystem_error,
// OutsideFile::NotAFile for a name that stands for no regular file, or a std::runtime_error for a
// file that grew or shrank while it was read.
std::pair<std::string, std::int64_t> sha256(const std::filesystem::path& file);

// The origin table: provenance details per file, in memory only, shared by the whole process.
// Two spellings of one file (a relative part, "..", a link) share an entry.
void setOrigin(const std::map<std::string, std::string>& details, const std::filesystem::path& file);
std::map<std::string, std::string> origin(const std::filesystem::path& file);
void forgetOrigins(const std::vector<std::filesystem::path>& files);

} // namespace ImportIntake
} // namespace qor
