// A document's paper trail: scans sent by a phone, upload notes and page notes.

#include "store/documents/PaperTrailStore.h"

#include "base/DayReading.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>

namespace qor {

namespace {

// Answers three questions about a document's origin and remarks: which scans a phone sent, what
// note came with the upload, and what notes its pages carry. The first two are read from the JSON
// payload of 'document_added' custody events, the last from the pages table. Every call is a read,
// and the checks on scan identifiers and times happen after the rows are fetched.
bool isUUID(const std::string& text) {
    static const std::regex uuid("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$");
    return std::regex_match(text, uuid);
}

} // namespace

PaperTrailStore::PaperTrailStore(StoreCore& core) : core_(core) {}

std::vector<PhoneScan> PaperTrailStore::phoneScans(const std::string& pin, CustodyClock::time_point since) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // Times are compared as text, so the bound is first written out by custodyTimeText; an
        // event exactly at that time is included. The newest event comes first.
        return c.query(
            "SELECT document_id, json_extract(payload, '$.scan_id'), created_at FROM custody_events\n"
            "WHERE type = 'document_added' AND created_at >= ?1 AND json_extract(payload, '$.phone_pin') = ?2\n"
            "ORDER BY sequence DESC",
            {custodyTimeText(since), pin});
    });
    std::vector<PhoneScan> scans;
    for (const SQLRow& row : rows) {
        const auto id = row[0].intValue();
        const auto scanID = row[1].textValue();
        const auto at = DayReading::storedTimestamp(row[2].textValue().value_or(""));
        // A row counts only when its document, a well-formed scan UUID and a readable time are all
        // present; otherwise it is dropped.
        if (id && scanID && isUUID(*scanID) && at) scans.push_back({*id, *scanID, *at});
    }
    return scans;
}

std::optional<std::string> PaperTrailStore::uploadNote(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT json_extract(payload, '$.note') FROM custody_events\n"
                       "WHERE type = 'document_added' AND document_id = ?1 ORDER BY sequence DESC LIMIT 1",
                       {documentID});
    });
    if (rows.empty()) return std::nullopt;
    // Only the latest event is consulted: if it has no note the result is empty, even when an
    // earlier event had one.
    return rows[0][0].textValue();
}

std::vector<std::string> PaperTrailStore::pageNoteLines(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT page, note FROM pages WHERE document_id = ?1 AND note IS NOT NULL ORDER BY page",
                       {documentID});
    });
    std::vector<std::string> lines;
    for (const SQLRow& row : rows)
        lines.push_back("page " + std::to_string(row[0].intValue().value_or(0) + 1) + " " +
                        row[1].textValue().value_or(""));
    return lines;
}

} // namespace qor
