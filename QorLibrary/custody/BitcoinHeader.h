#pragma once

// A Bitcoin block header as evidence without a node: fetched from two block explorers that must
// agree on the block's hash, checked for its proof of work, and read for its Merkle root and time.

#include "custody/OpenTimestamps.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor::BitcoinHeader {

using Bytes = std::vector<std::uint8_t>;

// None when the header passes, else the person's words for the first check that failed.
std::optional<std::string> check(const Bytes& header, double minimumDifficulty);
Bytes merkleRoot(const Bytes& header);
// Seconds since 1970.
std::int64_t time(const Bytes& header);
std::string blockHash(const Bytes& header);
// None when the explorers do not agree or do not have it; only transfer errors throw.
std::optional<Bytes> fetch(std::int64_t height, const OpenTimestamps::Network& network);
std::optional<Bytes> hexBytes(const std::string& text);

} // namespace qor::BitcoinHeader
