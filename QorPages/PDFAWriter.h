#pragma once

// The archive copy (PDF/A-3B) of a searchable copy, written as an incremental update of it. Reads
// the copy's own structure, so it runs in the page service's readers, never in the application.

#include "QorPages/InfoDictionary.h"
#include "QorPages/XmpPacket.h"
#include "services/CopyMessages.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::PDFAWriter {

using Bytes = std::string;
using Attachment = ArchiveAttachment;

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Trailer {
    std::int64_t size = 0;
    std::int64_t root = 0;
    std::optional<std::int64_t> info;
    std::optional<std::string> id;
    std::int64_t startxref = 0;
};

struct NewObjects {
    std::int64_t nextNumber = 0;
    std::vector<std::pair<std::int64_t, Bytes>> objects;

    std::int64_t addObject(std::string_view body);
    std::int64_t addStream(std::string_view dictionaryPrefix, std::string_view data);
};

// Where the sRGB output intent's profile comes from (Debian's icc-profiles-free).
extern const char* const sRGBProfilePath;
// Why a file whose cross-reference entries lead into the same objects again is refused.
extern const char* const overlappingObjects;

// The incremental writer: the input's bytes stay unchanged at the start of the output.
Bytes archive(std::string_view pdf, const std::vector<Attachment>& attachments, const InfoMap& info,
              const std::optional<Provenance>& provenance,
              std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// What the archive copy adds after the input's bytes, so that a writer need not hold both.
Bytes incrementalUpdate(std::string_view pdf, const std::vector<Attachment>& attachments, const InfoMap& info,
                        const std::optional<Provenance>& provenance, std::chrono::system_clock::time_point now);

Trailer readTrailer(std::string_view pdf);
std::map<std::int64_t, std::int64_t> readCrossReferenceTable(std::string_view pdf, std::int64_t startxref,
                                                             std::int64_t size);
std::optional<std::string> readObject(std::string_view pdf, std::int64_t offset);
std::string metadataEntries(NewObjects& objects, const InfoFields& info, const std::optional<Provenance>& provenance);
std::string embeddedFileEntries(const std::vector<Attachment>& attachments, NewObjects& objects,
                                std::chrono::system_clock::time_point now);
std::string pdfName(std::string_view text);
std::string rewriteCatalog(std::string_view catalog, std::string_view adding);
std::vector<std::pair<std::int64_t, std::string>>
cidFontFixes(std::string_view pdf, const std::map<std::int64_t, std::int64_t>& offsets, std::int64_t root);
std::string crossReferenceSection(std::vector<std::pair<std::int64_t, std::int64_t>> entries, std::int64_t size,
                                  std::int64_t root, std::optional<std::int64_t> info,
                                  const std::optional<std::string>& id, std::int64_t prev);

} // namespace qor::PDFAWriter
