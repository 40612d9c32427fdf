/*
 * Turns the copy, archive and sample messages to and from JSON and works out how long a copy may
 * take. For each message one generic lambda pairs key names with fields, and both its write and
 * its read hand that lambda to the shared helpers, so the two directions can't disagree on a key.
 * A field that a struct gains travels once it is listed in its lambda.
 */
#include "services/CopyMessages.h"

#include <algorithm>

namespace qor {

// Counts the pages with at least one element and gives 60 seconds plus 5 for each, at most 30
// minutes. Twelve pages of which ten carry text get 60 + 50 = 110 seconds; from 348 such pages on,
// the cap of 1800 holds. No pages, or only empty ones, still get the full minute.
std::chrono::seconds CopyRequest::budget() const {
    const auto laid = std::count_if(pages.begin(), pages.end(), [](const auto& page) { return !page.empty(); });
    return std::min(std::chrono::seconds(60 + 5 * laid), std::chrono::seconds(30 * 60));
}

// `auto&` binds to a const value when writing and to a mutable one when reading, so the one list
// serves both.
constexpr auto copyRequestFields = [](auto& value, auto&& field) {
    field("pages", value.pages);
    field("info", value.info);
};

Json JsonCoding<CopyRequest>::write(const CopyRequest& value) { return writeFields(value, copyRequestFields); }

CopyRequest JsonCoding<CopyRequest>::read(const Json& json, const std::string& path) {
    return readFields<CopyRequest>(json, path, copyRequestFields);
}

// `errorCode` goes through its own coding, where a word this build does not know reads as
// `failed`, so the reply's other fields still arrive.
constexpr auto copyReplyFields = [](auto& value, auto&& field) {
    field("bytes", value.bytes);
    field("error", value.error);
    field("errorCode", value.errorCode);
};

Json JsonCoding<CopyReply>::write(const CopyReply& value) { return writeFields(value, copyReplyFields); }

CopyReply JsonCoding<CopyReply>::read(const Json& json, const std::string& path) {
    return readFields<CopyReply>(json, path, copyReplyFields);
}

constexpr auto archiveAttachmentFields = [](auto& value, auto&& field) {
    field("name", value.name);
    field("mime", value.mime);
    field("data", value.data);
    field("relationship", value.relationship);
};

Json JsonCoding<ArchiveAttachment>::write(const ArchiveAttachment& value) {
    return writeFields(value, archiveAttachmentFields);
}

ArchiveAttachment JsonCoding<ArchiveAttachment>::read(const Json& json, const std::string& path) {
    return readFields<ArchiveAttachment>(json, path, archiveAttachmentFields);
}

constexpr auto archiveEventFields = [](auto& value, auto&& field) {
    field("action", value.action);
    field("when", value.when);
    field("agent", value.agent);
    field("parameters", value.parameters);
};

Json JsonCoding<ArchiveEvent>::write(const ArchiveEvent& value) { return writeFields(value, archiveEventFields); }

ArchiveEvent JsonCoding<ArchiveEvent>::read(const Json& json, const std::string& path) {
    return readFields<ArchiveEvent>(json, path, archiveEventFields);
}

// `history` holds ArchiveEvent records, so a change to the event's list above changes this message
// too.
constexpr auto archiveProvenanceFields = [](auto& value, auto&& field) {
    field("originalSHA256", value.originalSHA256);
    field("originKind", value.originKind);
    field("source", value.source);
    field("custodyEvent", value.custodyEvent);
    field("chainHead", value.chainHead);
    field("modelManifest", value.modelManifest);
    field("appVersion", value.appVersion);
    field("history", value.history);
};

Json JsonCoding<ArchiveProvenance>::write(const ArchiveProvenance& value) {
    return writeFields(value, archiveProvenanceFields);
}

ArchiveProvenance JsonCoding<ArchiveProvenance>::read(const Json& json, const std::string& path) {
    return readFields<ArchiveProvenance>(json, path, archiveProvenanceFields);
}

// Attachments and provenance nest the records coded above.
constexpr auto archiveRequestFields = [](auto& value, auto&& field) {
    field("attachments", value.attachments);
    field("info", value.info);
    field("provenance", value.provenance);
    field("at", value.at);
};

Json JsonCoding<ArchiveRequest>::write(const ArchiveRequest& value) { return writeFields(value, archiveRequestFields); }

ArchiveRequest JsonCoding<ArchiveRequest>::read(const Json& json, const std::string& path) {
    return readFields<ArchiveRequest>(json, path, archiveRequestFields);
}

constexpr auto sampleRequestFields = [](auto& value, auto&& field) {
    field("pages", value.pages);
    field("size", value.size);
    field("tagged", value.tagged);
    field("scanDPI", value.scanDPI);
};

Json JsonCoding<SampleRequest>::write(const SampleRequest& value) { return writeFields(value, sampleRequestFields); }

SampleRequest JsonCoding<SampleRequest>::read(const Json& json, const std::string& path) {
    return readFields<SampleRequest>(json, path, sampleRequestFields);
}

} // namespace qor
