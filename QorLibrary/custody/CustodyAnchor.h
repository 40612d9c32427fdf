#pragma once

// The outside evidence kept for the custody log's head: RFC 3161 anchors and OpenTimestamps
// proofs, as the store hands them to callers.

#include "custody/CustodyTimestamp.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct CustodyAnchor {
    std::int64_t id = 0;
    std::int64_t sequence = 0;
    std::vector<std::uint8_t> headHash;
    std::string authority;
    double time = 0;      // the authority's generation time, seconds since 1970
    bool matches = false; // the event at the sequence still has the stamped hash
    bool operator==(const CustodyAnchor&) const = default;
};

struct CustodyProof {
    std::int64_t id = 0;
    std::int64_t sequence = 0;
    std::string calendar;
    std::vector<std::uint8_t> proof;
    std::optional<std::int64_t> blockHeight;
    std::optional<std::int64_t> blockTime; // seconds since 1970, from the stored header
    bool operator==(const CustodyProof&) const = default;
};

// Sends a DER time-stamp request to an authority endpoint and returns its reply.
using TimestampTransport =
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& request, const std::string& endpoint)>;

} // namespace qor
