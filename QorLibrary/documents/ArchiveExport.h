#pragma once

// Documents written into a folder the person picked, each as its original file or as a PDF/A-3B
// archive copy: the read text laid over the pages, the card's fields as the document's
// information, the card, its CSV, the read text and the document's custody rows embedded, and
// provenance that ties the copy to the library's custody chain. Every file written is recorded as
// an "exported" custody event in the same transaction as the write. Also the searchable copy of
// one document. The copies are made by the page service, under its limits: a document whose copy
// fails there fails with a sentence that says why, and no PDF engine reads it or its copies in this
// process: the archive copy, too, is written by the service over the copy it made.
// Blocks; never on the GUI thread.

#include "custody/CustodyExport.h"
#include "cards/DocumentCard.h"

#include <services/CopyMessages.h>
#include <services/ErrorCode.h>
#include <services/PageMessages.h>
#include <services/SharedBytes.h>
#include <vault/SymmetricKey.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

namespace ArchiveExport {

inline const std::string goneText = "it's no longer in the library";
inline const std::string notArchivableText =
    "it can't be made into an archive copy; Export a Copy still saves the original";
inline const std::string notSearchableText =
    "it can't be made into a searchable copy; Export a Copy still saves the original";

// One document ready to be archived.
struct Prepared {
    std::string name; // the card's file name, else the document's name
    std::string sha256;
    SharedBytes copy; // the searchable copy the page service wrote, before archiving
    std::map<std::string, std::string> info;
    std::vector<ArchiveAttachment> attachments;
    std::optional<std::string> messageID;  // of the mail that brought the file, as stored
    std::optional<std::string> mailOrigin; // the origin that mail's intake records, given the custody key
};

struct Summary {
    std::int64_t written = 0;
    std::vector<std::string> failures; // "Name (reason)", in document order
    bool operator==(const Summary&) const = default;
    // "Exported 3 documents. 1 failed: a.pdf (it's no longer in the library)."
    std::string text() const;
};

// The text the person reads for an error that carries no sentence of its own.
using Describe = std::function<std::string(const std::exception_ptr&)>;

// The documents in the given order, one after another; a failure is a line of the summary.
// With the custody key, an archive copy of a document that came by e-mail names its Message-ID.
Summary write(const std::vector<std::int64_t>& ids, ImportStore& store, const std::filesystem::path& folder,
              bool originals, const Describe& describe, const SymmetricKey* key = nullptr);
Prepared prepare(std::int64_t id, ImportStore& store, const SymmetricKey* key = nullptr);
// The render step of an archive copy inside the custody transaction: the page service writes it;
// throws a PlainError that says why when it can't.
std::string archiveData(const CustodyExport& exported, const Prepared& prepared);
ArchiveProvenance provenance(const CustodyExport& exported, const Prepared& prepared);
// One entry a page, in page order; a page without elements, or whose elements don't decode, has none.
std::vector<std::vector<PageElement>> pageElements(ImportStore& store, std::int64_t id);
// The searchable copy the page service makes; throws a PlainError that says why when it can't.
SharedBytes searchableCopy(const std::string& original, const std::vector<std::vector<PageElement>>& pages,
                           const std::optional<DocumentCard>& card, bool pdfa);
// Why a copy could not be made, by the kind of failure the page service answered.
std::string copyFailureText(ErrorCode code, bool archive);
// The searchable copy of one document, with no document information, written with its custody event.
void writeSearchableCopy(ImportStore& store, std::int64_t id, const std::string& sha256,
                         const std::filesystem::path& destination);
// One document's archive copy at destination, with its custody event; throws notArchivableText
// when the pages can't be made into PDF/A.
void writeArchiveCopy(ImportStore& store, std::int64_t id, const std::filesystem::path& destination,
                      const SymmetricKey* key = nullptr);
// The original's bytes at destination, with their custody event.
void writeOriginalCopy(ImportStore& store, std::int64_t id, const std::string& data,
                       const std::filesystem::path& destination);
// The first name free in the folder and in this run: Invoice.pdf, Invoice 2.pdf, Invoice 3.pdf; a
// name longer than the folder holds is cut before its ending.
std::string availableName(const std::string& name, const std::filesystem::path& folder, std::set<std::string>& taken);

} // namespace ArchiveExport
} // namespace qor
