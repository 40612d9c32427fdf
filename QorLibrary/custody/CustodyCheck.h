#pragma once

// The check of a custody log: every link recomputed from the stored fields, and the log held
// against this computer's record of its head. Each check returns the first problem in the words
// the person reads, or none.

#include "custody/Custody.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// The links of the log checked row by row in sequence order: a row missing or out of order, or a
// hash that does not follow from the row before it. Uses the hashes it computes, never the stored
// ones of earlier rows.
class CustodyLinks {
public:
    std::optional<std::string> next(std::int64_t sequence, std::string_view type, std::optional<std::int64_t> document,
                                    std::string_view createdAt, std::string_view payload,
                                    std::span<const std::uint8_t> stored);

private:
    std::int64_t expected_ = 1;
    std::array<std::uint8_t, 32> previous_{};
};

std::optional<std::string> checkCustodyLinks(const std::vector<CustodyRow>& rows);

// What one pass over the whole log reads besides its links: how far it reaches, the stored hash at
// the recorded head's event, and the time-stamp events (type and payload, in order) that the
// anchors and proofs are held against.
struct CustodyScan {
    std::int64_t count = 0;
    std::optional<std::vector<std::uint8_t>> hashAtHead;
    std::vector<std::pair<std::string, std::string>> stampEvents;
};

// A log of this many rows or more is checked in stretches on both of the library's connections
// at once: reading the rows (decrypting their pages, stepping through them) takes about as long as
// hashing them, and each connection does both for the stretches it takes.
inline constexpr std::int64_t custodySplitRows = 8192;

// The first sequence of each stretch of a log ending at lastSequence, in order: one stretch for a
// short log, else stretches of at least 4,096 rows and at most about 64 of them. Each connection
// takes the next stretch when it is done with one, so when another program slows one thread the
// other checks more of the log rather than waiting for it.
std::vector<std::int64_t> custodyStretches(std::int64_t lastSequence);

// Runs a read on a second connection and answers true, or answers false at once when that
// connection is busy or missing.
using CustodyReadBeside = std::function<bool(const std::function<void(const SQLConnection&)>&)>;

// Every row read once in place, never all kept; the first broken link is the problem. The read
// beside runs on a core other than the caller's, and not at all where the process may run on one.
std::optional<std::string> scanCustody(const SQLConnection& connection, std::optional<std::int64_t> headSequence,
                                       CustodyScan& scan, const CustodyReadBeside& beside = {});

// The log against the recorded head: it must reach the recorded event with the recorded hash;
// a log that grew beyond it passes. Without a record, a non-empty log fails only when a record
// is required.
std::optional<std::string> checkCustodyHead(const std::optional<CustodyHead>& expected,
                                            const std::vector<CustodyRow>& rows, bool requireHead);
// The same from a scan: the log's length and its stored hash at the recorded event.
std::optional<std::string> checkCustodyHead(const std::optional<CustodyHead>& expected, std::int64_t count,
                                            const std::optional<std::vector<std::uint8_t>>& hashAtHead,
                                            bool requireHead);

} // namespace qor
