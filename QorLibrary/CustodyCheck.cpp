/*
 * Reads the custody log in sequence order and tests it in two ways. custodyRows turns the table
 * into a vector that both checks take. checkCustodyLinks recomputes the hash chain from the first
 * event on, and checkCustodyHead compares the log's length and one stored hash with a recorded
 * head. The head check finds its event by position, so it relies on the gapless numbering that the
 * link check establishes.
 */
#include "CustodyCheck.h"

namespace qor {

std::vector<CustodyRow> custodyRows(const SQLConnection& connection) {
    const SQLRows rows = connection.query(
        "SELECT sequence, type, document_id, created_at, payload, hash FROM custody_events ORDER BY sequence");
    std::vector<CustodyRow> result;
    result.reserve(rows.size());
    for (const SQLRow& row : rows) {
        // A field without a value becomes 0 or empty here; a sequence of 0 then fails the link
        // check, whose numbers start at 1.
        result.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""), row[2].intValue(),
                          row[3].textValue().value_or(""), row[4].textValue().value_or(""),
                          row[5].blobValue().value_or(SQLBlob{})});
    }
    return result;
}

std::optional<std::string> checkCustodyLinks(const std::vector<CustodyRow>& rows) {
    std::optional<std::vector<std::uint8_t>> previous;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CustodyRow& row = rows[i];
        // Rows 1, 2, 4 stop at i = 2, where event 3 is expected.
        const auto expected = static_cast<std::int64_t>(i + 1);
        if (row.sequence != expected) return "The library's history is missing event " + std::to_string(expected) + ".";
        auto hash =
            custodyHash(previous, custodyHashedText(row.sequence, row.type, row.document, row.createdAt, row.payload));
        if (hash != row.hash) return "The library's history was changed at event " + std::to_string(row.sequence) + ".";
        previous = std::move(hash);
    }
    return std::nullopt;
}

std::optional<std::string> checkCustodyHead(const std::optional<CustodyHead>& expected,
                                            const std::vector<CustodyRow>& rows, bool requireHead) {
    const auto count = static_cast<std::int64_t>(rows.size());
    if (!expected) {
        if (requireHead && count > 0)
            return "This computer has no record of the library's last change, so its history can't be checked.";
        return std::nullopt;
    }
    const std::int64_t sequence = expected->sequence;
    if (sequence > count)
        return "The library is older than its last recorded change (event " + std::to_string(sequence) +
               ", but the history ends at " + std::to_string(count) + "). It may have been " +
               "replaced with an earlier copy.";
    // With a head at 5 and 7 rows, rows[4] is compared. The lower bound keeps a sequence of 0 from
    // wrapping into a huge index; it ends as a mismatch.
    if (sequence >= 1 && rows[static_cast<std::size_t>(sequence - 1)].hash == expected->hash) return std::nullopt;
    return "The library's history doesn't match its last recorded change.";
}

} // namespace qor
