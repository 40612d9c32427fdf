#pragma once

// The custody log: an append-only, hash-chained history written in the same transaction as
// each change it records.

#include "database/SQLConnection.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

using CustodyClock = std::chrono::system_clock;

// An event to append. data values are texts; numbers go in as decimal text.
struct CustodyEvent {
    std::string type;
    std::optional<std::int64_t> documentID;
    std::map<std::string, std::string> data;
    std::optional<CustodyClock::time_point> at; // none: the moment it is written

    bool operator==(const CustodyEvent&) const = default;
};

// The newest row of the log.
struct CustodyHead {
    std::int64_t sequence = 0;
    std::vector<std::uint8_t> hash;

    bool operator==(const CustodyHead&) const = default;
};

// ISO 8601 in UTC without fraction of a second: 2025-03-01T09:30:00Z.
std::string custodyTimeText(CustodyClock::time_point time);

// The payload: compact JSON, keys ascending, string values only, "/" unescaped, with "app".
std::string custodyPayload(const std::map<std::string, std::string>& data);

// "v1|sequence|type|document|created_at|payload", the text each hash covers.
std::string custodyHashedText(std::int64_t sequence, const std::string& type, std::optional<std::int64_t> documentID,
                              const std::string& createdAt, const std::string& payload);

// SHA-256 over the previous row's hash bytes (none for the first row) followed by the text.
// custodyHash of custodyHashedText, fed piece by piece: the check on open hashes every row.
std::array<std::uint8_t, 32> custodyRowHash(std::span<const std::uint8_t> previous, std::int64_t sequence,
                                            std::string_view type, std::optional<std::int64_t> documentID,
                                            std::string_view createdAt, std::string_view payload);

std::vector<std::uint8_t> custodyHash(const std::optional<std::vector<std::uint8_t>>& previous,
                                      const std::string& text);

// Appends the events inside a transaction the caller has begun; none for an empty list.
std::optional<CustodyHead> appendCustodyEvents(const std::vector<CustodyEvent>& events,
                                               const SQLConnection& connection);

std::optional<CustodyHead> custodyHead(const SQLConnection& connection);

// What a custody transaction's body hands back: its events and the operation's own result.
template <class Result>
struct Custodied {
    std::vector<CustodyEvent> events;
    Result result;
};

} // namespace qor
