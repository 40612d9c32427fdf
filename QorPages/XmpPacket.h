#pragma once

// The XMP metadata of the archive copy: the PDF/A identification, the document information and,
// with a provenance, the library's history of the document under its own schema.

#include "services/CopyMessages.h"

#include <optional>
#include <string>
#include <string_view>

namespace qor::PDFAWriter {

using HistoryEvent = ArchiveEvent;
using Provenance = ArchiveProvenance;

// Document information for the XMP; dates already in XMP form; empty means absent.
struct InfoFields {
    std::string title, author, subject, keywords, creator, producer, created, modified;
};

extern const char* const provenanceNamespace;

// The text without the characters XML 1.0 does not allow.
std::string xmlSafe(std::string_view text);
// xmlSafe(), with the characters that open markup escaped.
std::string xmlEscaped(std::string_view text);
std::string xmpPacket(const InfoFields& info, const std::optional<Provenance>& provenance);
// The XMP document ID of the original file: its digest's first 32 hexadecimal digits as a UUID.
std::string documentID(std::string_view sha256);

} // namespace qor::PDFAWriter
