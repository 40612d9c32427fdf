#pragma once

// The check of a custody log: every link recomputed from the stored fields, and the log held
// against this computer's record of its head. Each check returns the first problem in the words
// the person reads, or none.

#include "Custody.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// One stored row of the log, as the check reads it.
struct CustodyRow {
    std::int64_t sequence = 0;
    std::string type;
    std::optional<std::int64_t> document;
    std::string createdAt;
    std::string payload;
    std::vector<std::uint8_t> hash;
};

std::vector<CustodyRow> custodyRows(const SQLConnection& connection);

// A row missing or out of order, or a hash that does not follow from the row before it. Uses the
// hashes it computes, never the stored ones of earlier rows.
std::optional<std::string> checkCustodyLinks(const std::vector<CustodyRow>& rows);

// The log against the recorded head: it must reach the recorded event with the recorded hash;
// a log that grew beyond it passes. Without a record, a non-empty log fails only when a record
// is required.
std::optional<std::string> checkCustodyHead(const std::optional<CustodyHead>& expected,
                                            const std::vector<CustodyRow>& rows, bool requireHead);

} // namespace qor
