#pragma once

#include "services/ErrorCode.h"
#include "services/JsonCoding.h"
#include "services/PageMessages.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// A searchable copy of a PDF to be written: for each page from the first, the elements laid over
// it as an invisible text layer (an empty list lays none), and the copy's document information; the
// PDF's bytes and the copy's file travel beside it.
struct CopyRequest {
    std::vector<std::vector<PageElement>> pages{};
    std::map<std::string, std::string> info{};

    // How long the page service may take over the copy: a page read's minute, and more for each
    // page whose text is laid, which may be drawn again as a picture.
    std::chrono::seconds budget() const;
};

// A file embedded in an archive copy.
struct ArchiveAttachment {
    std::string name;
    std::string mime;
    std::string data;
    std::string relationship; // the file's AFRelationship: Data, Alternative, Supplement
};

// One event of an archive copy's history, as its XMP lists it.
struct ArchiveEvent {
    std::string action;
    std::string when;
    std::string agent;
    std::string parameters;
};

// Where a document came from, written into its archive copy's XMP.
struct ArchiveProvenance {
    std::string originalSHA256;
    std::string originKind;
    std::string source;
    std::int64_t custodyEvent = 0;
    std::string chainHead;
    std::string modelManifest;
    std::string appVersion;
    std::vector<ArchiveEvent> history;
};

// A searchable copy made into a PDF/A-3B archive copy: the copy's bytes and the archive's file
// travel beside it. `at` (seconds since 1970) dates the embedded files.
struct ArchiveRequest {
    std::vector<ArchiveAttachment> attachments{};
    std::map<std::string, std::string> info{};
    std::optional<ArchiveProvenance> provenance{};
    std::int64_t at = 0;
};

// A PDF written from lines of text on US Letter pages, for the sample library and the demo bank:
// each page's lines ("# " starts a heading; a line's first tab sets the rest flush right), the
// text's size, whether each line is tagged and, for a scan, the resolution its pages are drawn at.
// No bytes travel beside it; the file to write into does.
struct SampleRequest {
    std::vector<std::vector<std::string>> pages{};
    double size = 12;
    bool tagged = false;
    std::optional<double> scanDPI{};
};

// A written file's size in bytes, or why none was written: of a searchable copy, an archive copy,
// a printed page cut into Letter pages, or a sample.
struct CopyReply {
    std::int64_t bytes = 0;
    std::optional<std::string> error{};
    std::optional<ErrorCode> errorCode{};
};

QOR_DECLARE_JSON_CODING(CopyRequest);
QOR_DECLARE_JSON_CODING(CopyReply);
QOR_DECLARE_JSON_CODING(ArchiveAttachment);
QOR_DECLARE_JSON_CODING(ArchiveEvent);
QOR_DECLARE_JSON_CODING(ArchiveProvenance);
QOR_DECLARE_JSON_CODING(ArchiveRequest);
QOR_DECLARE_JSON_CODING(SampleRequest);

} // namespace qor
