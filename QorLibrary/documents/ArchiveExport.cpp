/*
 * Exports documents as original bytes, as searchable copies or as archive copies that carry
 * attachments and provenance. A batch handles one document at a time and turns a failure into a
 * line of its summary, so the rest still go out. An archive copy takes two steps: a searchable
 * copy and its details are prepared first, then the archive is built inside the store's custody
 * export, where the custody rows, head and time are known. Both steps use one shared page service,
 * which writes into a file handed to it, and its failures become sentences for the user.
 */
#include "documents/ArchiveExport.h"

#include "base/AppVersion.h"
#include "cards/CardCSV.h"
#include "cards/CardMetadata.h"
#include "store/ImportStore.h"
#include "store/custody/CustodyExportStore.h"
#include "store/custody/CustodyStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/LibraryRowStore.h"
#include "custody/KeyedDigest.h"
#include "base/LowerHex.h"
#include "base/PlainError.h"

#include <QorPages/PagesClient.h>
#include <QorPages/WrittenFile.h>
#include <services/CopyMessages.h>
#include <services/Inflected.h>
#include <services/Perf.h>
#include <services/MessageCoding.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <system_error>
#include <unistd.h>

namespace qor::ArchiveExport {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
    // The parameter is unsigned because tolower is undefined for negative values, which bytes
    // above 127 can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string stem(const std::string& name) { return fs::path(name).stem().string(); }

// The start, cut where a character starts, and the ending, in at most `room` bytes: a name kept as
// text can be longer than the file system held it, its stray bytes each written as three.
std::string fitted(const std::string& start, const std::string& ending, std::size_t room) {
    // The ending must not be longer than the room, or the subtraction wraps around; availableName
    // sees to that. With room 255 and ".pdf", 251 bytes are left for the start. If byte 251 is the
    // inside of a UTF-8 character, the cut moves back to that character's first byte and drops it
    // whole.
    std::size_t keep = std::min(start.size(), room - ending.size());
    while (keep > 0 && keep < start.size() && (static_cast<unsigned char>(start[keep]) & 0xC0) == 0x80) --keep;
    return start.substr(0, keep) + ending;
}

std::string nameOf(const DocumentDetail& detail) { return detail.row.fileName.value_or(detail.row.name); }

// "2025-01-31T09:05:00Z"
std::string isoTimestamp(CustodyClock::time_point at) {
    const std::time_t seconds = CustodyClock::to_time_t(at);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Only the first document_added row counts: if it names no origin, the search moves on to the
// first mail_origin row, whose message_id "ab12" gives "email:ab12". With neither, the origin is
// "unknown".
std::string origin(const std::vector<CustodyRow>& rows) {
    for (const CustodyRow& row : rows) {
        if (row.type != "document_added") continue;
        const auto data = row.data();
        if (const auto found = data.find("origin"); found != data.end()) return found->second;
        break;
    }
    for (const CustodyRow& row : rows) {
        if (row.type != "mail_origin") continue;
        const auto data = row.data();
        if (const auto found = data.find("message_id"); found != data.end()) return "email:" + found->second;
        break;
    }
    return "unknown";
}

// The origin the mail intake records for a message: its trimmed Message-ID as a keyed digest.
std::string mailOrigin(const std::string& messageID, const SymmetricKey& key) {
    const auto first = messageID.find_first_not_of(" \t\r\n");
    // A blank Message-ID has nothing to digest, so the kind stands alone, without a colon.
    if (first == std::string::npos) return "email";
    const auto last = messageID.find_last_not_of(" \t\r\n");
    // For " <x> " first is 1 and last is 3, so the 3 characters "<x>" are digested. The result
    // equals a recorded origin only if both were made with the same key.
    return "email:" + keyedDigestHex(std::string_view(messageID).substr(first, last - first + 1), key);
}

ArchiveEvent historyEvent(const CustodyRow& row) {
    const auto data = row.data();
    std::string agent = "Quorrel";
    if (const auto app = data.find("app"); app != data.end()) agent += " " + app->second;
    // A row with sequence 7 and only a manifest "m1" gives "seq 7; manifest m1": absent keys are
    // skipped, and the others keep the order of the list.
    std::string parameters = "seq " + std::to_string(row.sequence);
    for (const char* key : {"sha256", "converted_from", "manifest"})
        if (const auto found = data.find(key); found != data.end())
            parameters += "; " + std::string(key) + " " + found->second;
    return {row.type, row.createdAt, agent, parameters};
}

// The card gives a JSON file and, where CardCSV can make one, a table as well; absent or empty
// prose adds nothing.
std::vector<ArchiveAttachment> attachments(const std::string& base, const DocumentDetail& detail) {
    std::vector<ArchiveAttachment> files;
    if (detail.card) {
        files.push_back({base + ".card.json", "application/json", toJson(*detail.card).dump(2), "Data"});
        if (const auto csv = CardCSV::csv(*detail.card)) files.push_back({base + ".csv", "text/csv", *csv, "Data"});
    }
    if (detail.prose && !detail.prose->empty())
        files.push_back({base + ".md", "text/markdown", *detail.prose, "Alternative"});
    return files;
}

// Copies are made by a page service of their own, which a lock ends with the others.
PagesClient& copyService() {
    // Made at the first copy and then shared by all that follow.
    static PagesClient service;
    return service;
}

// The largest copy taken back from the service: the pages it draws again are at most some
// 40 million pixels each, as JPEG.
constexpr std::size_t mostCopyBytes = std::size_t(1) << 30;

// As long as the service may take over an archive copy, a read's minute, and its reply travel.
constexpr std::chrono::seconds archiveDeadline{90};

// Runs one call of the copy service that writes into `file` and answers a CopyReply; its failures
// become the sentences of copyFailureText.
void called(const WrittenFile& file, const std::function<CopyReply(UniqueFd)>& call, bool archive) {
    CopyReply reply;
    try {
        reply = call(file.forService());
    } catch (const PagesTimeout&) {
        // Caught ahead of the general case so that running out of time keeps its own sentence.
        throw PlainError(copyFailureText(ErrorCode::timedOut, archive));
    } catch (const std::exception&) {
        throw PlainError(copyFailureText(ErrorCode::serviceEnded, archive));
    }
    // The service can also answer in good order that it failed; an error without a code counts as
    // failed, which gets the general sentence.
    if (reply.error) throw PlainError(copyFailureText(reply.errorCode.value_or(ErrorCode::failed), archive));
}

// A file for the service to write into; none when memory is short.
WrittenFile copyFile() {
    try {
        return WrittenFile();
    } catch (const std::system_error&) {
        throw PlainError("there isn't enough memory to make its copy");
    }
}

// What the service wrote, taken back as `take` takes it.
template <class Take>
auto takenBack(Take take) {
    try {
        // The caller chooses the form, plain bytes or a sealed file, and both get the same limit
        // and failure sentences.
        return take(mostCopyBytes);
    } catch (const WrittenFile::TooLarge&) {
        // Names the value of mostCopyBytes, 2^30 bytes, so the two have to change together.
        throw PlainError("its copy would be larger than 1 GiB");
    } catch (const std::system_error&) {
        throw PlainError("its copy couldn't be read back");
    }
}

std::string failureName(ImportStore& store, std::int64_t id) {
    // Runs while another failure is being reported, so nothing may escape: a lookup that throws
    // and a document that is gone both give the general name.
    try {
        if (const auto detail = store.rows().documentDetail(id)) return nameOf(*detail);
    } catch (...) {}
    return "a document";
}

void writeArchive(ImportStore& store, std::int64_t id, const Prepared& prepared, const fs::path& destination) {
    // The archive is built in the callback because its provenance states the rows, head and time
    // of this very export. The slow searchable copy has been made before.
    store.custodyExports().exportCustody(
        id, destination, "pdfa", [&](const CustodyExport& exported) { return archiveData(exported, prepared); });
}

void writeOne(std::int64_t id, ImportStore& store, const fs::path& folder, bool originals, std::set<std::string>& taken,
              const SymmetricKey* key) {
    if (originals) {
        const auto detail = store.rows().documentDetail(id);
        if (!detail) throw PlainError(goneText);
        // The name is claimed before the file is read, so a document that fails later still keeps
        // it from the rest of the batch.
        const fs::path destination = folder / availableName(nameOf(*detail), folder, taken);
        const std::vector<std::uint8_t> data = store.fileData(detail->sha256);
        writeOriginalCopy(store, id, std::string(data.begin(), data.end()), destination);
        return;
    }
    const Prepared prepared = prepare(id, store, key);
    // Here the name is claimed only after the preparation, so a document that fails there takes
    // none.
    writeArchive(store, id, prepared, folder / availableName(prepared.name, folder, taken));
}

} // namespace

std::string Summary::text() const {
    std::string line =
        "Exported " + inflected("^[%lld document](inflect: true)", static_cast<long long>(written)) + ".";
    if (failures.empty()) return line;
    std::string joined;
    // One failure "a.pdf (reason)" adds " 1 failed: a.pdf (reason)." to the line; several are
    // joined by commas.
    for (const std::string& failure : failures) joined += (joined.empty() ? "" : ", ") + failure;
    return line + " " + std::to_string(failures.size()) + " failed: " + joined + ".";
}

Summary write(const std::vector<std::int64_t>& ids, ImportStore& store, const fs::path& folder, bool originals,
              const Describe& describe, const SymmetricKey* key) {
    Summary summary;
    // Shared by the whole batch, so that two documents of the same name get different files.
    std::set<std::string> taken;
    for (const std::int64_t id : ids) {
        try {
            writeOne(id, store, folder, originals, taken, key);
            ++summary.written;
        } catch (...) {
            // failureName may throw and catch inside itself; once that is over, the current
            // exception is again the one that stopped this document.
            summary.failures.push_back(failureName(store, id) + " (" + describe(std::current_exception()) + ")");
        }
    }
    return summary;
}

Prepared prepare(std::int64_t id, ImportStore& store, const SymmetricKey* key) {
    const auto detail = store.rows().documentDetail(id);
    if (!detail) throw PlainError(goneText);
    const auto elements = pageElements(store, id);
    const std::vector<std::uint8_t> file = store.fileData(detail->sha256);
    Prepared prepared;
    prepared.name = nameOf(*detail);
    prepared.sha256 = detail->sha256;
    // The last argument changes only the wording of a failure, to that of an archive copy; the
    // archive itself is made from this copy later.
    prepared.copy = searchableCopy(std::string(file.begin(), file.end()), elements, detail->card, true);
    // Needs the name set above, whose stem the attachments take: "scan.pdf" gives "scan.md".
    prepared.attachments = attachments(stem(prepared.name), *detail);
    if (detail->card) prepared.info = CardMetadata::attributes(*detail->card);
    prepared.messageID = store.custody().mailMessageID(detail->sha256);
    // Without a key the digest can't be made, and provenance then leaves the recorded origin as it
    // is.
    if (prepared.messageID && key) prepared.mailOrigin = mailOrigin(*prepared.messageID, *key);
    return prepared;
}

ArchiveProvenance provenance(const CustodyExport& exported, const Prepared& prepared) {
    ArchiveProvenance p;
    p.originalSHA256 = prepared.sha256;
    p.source = origin(exported.rows);
    // "email:ab12" gives "email"; with no colon, find returns npos and the whole text is kept, as
    // for "unknown". It has to be taken before the source may be replaced by the Message-ID.
    p.originKind = p.source.substr(0, p.source.find(':'));
    // The Message-ID is named only when the recorded origin proves to be that very e-mail.
    if (prepared.mailOrigin && p.source == *prepared.mailOrigin) p.source = *prepared.messageID;
    // This export counts as the event after the head: a head at 41 gives 42, and no head gives 1.
    p.custodyEvent = exported.head ? exported.head->sequence + 1 : 1;
    p.chainHead = exported.head ? lowerHex(exported.head->hash.data(), exported.head->hash.size()) : "";
    // Goes back from the last row and stops at the first manifest that isn't empty.
    for (auto row = exported.rows.rbegin(); row != exported.rows.rend() && p.modelManifest.empty(); ++row) {
        const auto data = row->data();
        if (const auto found = data.find("manifest"); found != data.end()) p.modelManifest = found->second;
    }
    p.appVersion = appVersion();
    for (const CustodyRow& row : exported.rows) p.history.push_back(historyEvent(row));
    // The rows don't hold this export yet, so its entry is added by hand, with the number and head
    // worked out above.
    p.history.push_back({"exported", isoTimestamp(exported.at), "Quorrel " + appVersion(),
                         "seq " + std::to_string(p.custodyEvent) + "; kind pdfa; head " + p.chainHead});
    return p;
}

std::string archiveData(const CustodyExport& exported, const Prepared& prepared) {
    ArchiveRequest request{prepared.attachments, prepared.info, provenance(exported, prepared),
                           std::chrono::duration_cast<std::chrono::seconds>(exported.at.time_since_epoch()).count()};
    // Added here and not with the other attachments, since the rows are known only once the export
    // has begun.
    request.attachments.push_back({stem(prepared.name) + ".custody.jsonl", "application/x-ndjson",
                                   custodyJSONLines(exported.rows), "Supplement"});
    const WrittenFile file = copyFile();
    called(
        file,
        [&](UniqueFd written) {
            // The service gets a descriptor of its own to write through, while the file stays here
            // to be read back after the reply.
            return copyService().archive(request, prepared.copy, std::move(written), archiveDeadline);
        },
        true);
    return takenBack([&](std::size_t most) { return file.bytes(most); });
}

std::vector<std::vector<PageElement>> pageElements(ImportStore& store, std::int64_t id) {
    std::vector<std::vector<PageElement>> pages;
    for (const auto& [elements, text] : store.documents().pageElements(id)) {
        // The page is added before anything can be skipped, so a page without elements keeps its
        // place and the later ones still match their numbers.
        auto& page = pages.emplace_back();
        if (!elements) continue;
        try {
            // Assigned only after the whole decoding has succeeded, so a failure leaves the page
            // empty and not half filled.
            page = MessageCoding::decode<std::vector<PageElement>>(*elements);
        } catch (const std::exception&) {
            // A page whose elements don't decode adds no text; the others keep theirs.
        }
    }
    return pages;
}

std::string copyFailureText(ErrorCode code, bool archive) {
    // Added where trying again wouldn't help; the sentences about time and memory suggest another
    // try instead.
    const std::string original = "; Export a Copy still saves the original";
    switch (code) {
    case ErrorCode::tooLarge:
        return "it declares more than a document may hold, so no copy of it can be made" + original;
    case ErrorCode::locked:
        return "it's password-protected, so no copy of it can be made" + original;
    case ErrorCode::outOfMemory:
        return "there wasn't enough memory to make its copy; close other apps, then try again";
    case ErrorCode::timedOut:
        return "making its copy took longer than it may, so it was given up; try again when the computer is less busy";
    case ErrorCode::memoryInUse:
        return "the memory set aside for making copies was taken by documents being shown, printed or read; try again "
               "once fewer are open";
    case ErrorCode::serviceEnded:
        return "making its copy stopped the page reader: the file may be damaged or too large" + original;
    default:
        // The only place where the kind of copy matters; the codes above read the same for both.
        return archive ? notArchivableText : notSearchableText;
    }
}

SharedBytes searchableCopy(const std::string& original, const std::vector<std::vector<PageElement>>& pages,
                           const std::optional<DocumentCard>& card, bool pdfa) {
    const auto message = [&] {
        return std::to_string(original.size()) + " bytes " + std::to_string(pages.size()) + " pages";
    };
    return Perf::interval("overlay.copy", message, [&] {
        // Without a card the copy gets an empty set of attributes.
        CopyRequest request{pages, card ? CardMetadata::attributes(*card) : std::map<std::string, std::string>{}};
        const WrittenFile file = copyFile();
        called(
            file,
            [&](UniqueFd written) {
                // Long enough for the service's own budget to end the copy first and say so.
                return copyService().copy(request, SharedBytes(original), std::move(written),
                                          request.budget() + std::chrono::seconds(30));
            },
            pdfa);
        // Sealed, not read: it goes back to the service as it is for its archive copy.
        return takenBack([&](std::size_t most) { return file.sealed(most); });
    });
}

void writeSearchableCopy(ImportStore& store, std::int64_t id, const std::string& sha256, const fs::path& destination) {
    const auto elements = pageElements(store, id);
    const std::vector<std::uint8_t> file = store.fileData(sha256);
    // Made before the export starts, so a document that can't be copied never reaches it. No card
    // is passed, so this copy carries none of its attributes.
    const SharedBytes copy = searchableCopy(std::string(file.begin(), file.end()), elements, std::nullopt, false);
    store.custodyExports().exportCustody(id, destination, "searchable",
                                         [&copy](const CustodyExport&) { return std::string(copy.view()); });
}

void writeArchiveCopy(ImportStore& store, std::int64_t id, const fs::path& destination, const SymmetricKey* key) {
    // The destination is used as given: no free name is looked for, unlike in a batch.
    writeArchive(store, id, prepare(id, store, key), destination);
}

void writeOriginalCopy(ImportStore& store, std::int64_t id, const std::string& data, const fs::path& destination) {
    store.custodyExports().exportCustody(id, destination, "original", [&data](const CustodyExport&) { return data; });
}

std::string availableName(const std::string& name, const fs::path& folder, std::set<std::string>& taken) {
    const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 when it fails or knows no limit; 255 bytes are then assumed.
    const std::size_t room = most > 0 ? std::size_t(most) : 255;
    const std::string ending = fs::path(name).extension().string();
    // An extension that would fill the room by itself isn't kept apart; the name is then cut as a
    // whole. This also keeps the ending within the room, as fitted requires.
    std::string candidate = ending.size() < room ? fitted(stem(name), ending, room) : fitted(name, "", room);
    for (int n = 2;; ++n) {
        // Names are compared in lower case, so "A.pdf" and "a.pdf" count as the same and can't
        // overwrite each other where the file system ignores case. The insert also reserves the
        // name for the rest of the batch.
        const bool fresh = taken.insert(lower(candidate)).second;
        std::error_code ignored;
        // If the check itself fails, exists returns false and the name counts as free; the write
        // then meets the error.
        if (fresh && !fs::exists(folder / candidate, ignored)) return candidate;
        const std::string tail = " " + std::to_string(n) + ".pdf";
        // Built from the original stem each time, so a third "Report.pdf" becomes "Report 3.pdf"
        // and not "Report 2 3.pdf". A longer number shortens the stem, never the tail.
        candidate = fitted(stem(name), tail, room);
    }
}

} // namespace qor::ArchiveExport
