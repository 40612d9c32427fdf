#pragma once

// The check of a custody log: every link recomputed from the stored fields, and the log held
// against this computer's record of its head. Each check returns the first problem in the words
// the person reads, or none.

#include "Custody.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// One stored row of the log, as the check and the export read it.
struct CustodyRow {
    std::int64_t sequence = 0;
    std::string type;
    std::optional<std::int64_t> document;
    std::string createdAt;
    std::string payload; // the exact text that was hashed
    std::vector<std::uint8_t> hash;
    // The stored hash of the event one sequence earlier, from the whole log; empty for the first.
    std::vector<std::uint8_t> previous;

    std::map<std::string, std::string> data() const;
    bool operator==(const CustodyRow&) const = default;
};

// A payload read as a flat JSON object of texts; empty when it is no such object.
std::map<std::string, std::string> custodyPayloadData(const std::string& payload);

// Every row in sequence order, or with a document's number only that document's rows: its own
// events and the mail and browser steps that brought its content, after the latest deletion of
// that content.
std::vector<CustodyRow> custodyRows(const SQLConnection& connection, std::optional<std::int64_t> document = {});

// A row missing or out of order, or a hash that does not follow from the row before it. Uses the
// hashes it computes, never the stored ones of earlier rows.
std::optional<std::string> checkCustodyLinks(const std::vector<CustodyRow>& rows);

// The log against the recorded head: it must reach the recorded event with the recorded hash;
// a log that grew beyond it passes. Without a record, a non-empty log fails only when a record
// is required.
std::optional<std::string> checkCustodyHead(const std::optional<CustodyHead>& expected,
                                            const std::vector<CustodyRow>& rows, bool requireHead);

} // namespace qor
