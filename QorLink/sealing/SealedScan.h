#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "QorLink/sealing/XWingMLKEM768X25519.h"

// A scan sealed on the phone to the computer's X-Wing key with HPKE, and opened on the computer.
// Sealed: K (4 bytes, big-endian), the K-byte encapsulated key, the ciphertext of the payload.
// Payload: H (4 bytes, big-endian), the H-byte header JSON, the scan's bytes.
namespace qor {

// Seconds since 2001-01-01 00:00:00 UTC, a fraction allowed: the sealed header's clock.
struct ScanTime {
    double secondsSince2001 = 0;

    static ScanTime from(std::chrono::system_clock::time_point moment);
    std::chrono::system_clock::time_point timePoint() const;
    bool operator==(const ScanTime&) const = default;
};

struct SealedScan {
    using Bytes = std::vector<std::uint8_t>;
    using ByteSpan = std::span<const std::uint8_t>;

    struct Header {
        std::optional<std::string> note;
        std::int64_t pages = 0;
        ScanTime scannedAt;
        bool operator==(const Header&) const = default;
    };

    // The HPKE info string of every sealed scan.
    static constexpr std::string_view info = "quorrel-scan-v1";

    // Throws CryptoError for a key that is not a valid X-Wing public key, and std::invalid_argument
    // for a header that can't be written (a time that is not a finite number).
    static Bytes seal(ByteSpan scan, const Header& header, ByteSpan recipientKey);
    // Throws LinkError malformed for a wrong layout (too short, no room for a ciphertext, a header
    // running past the payload), CryptoError when the bytes don't open with this
    // key, and DecodingError for a header that doesn't decode; nothing is returned then.
    static std::pair<Header, Bytes> open(ByteSpan sealed, const XWingMLKEM768X25519::PrivateKey& key);

    static std::string encodeHeader(const Header& header);
    static Header decodeHeader(std::string_view json);
};

} // namespace qor
