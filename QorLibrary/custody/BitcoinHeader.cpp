/*
 * Fetches a Bitcoin block header by height and tests it offline, with nothing kept between calls.
 * fetch takes the block's hash from the configured explorers and the header from the first one,
 * then accepts the header only if it hashes to that value. It doesn't test length, difficulty or
 * work; check does. The remaining readers take fixed offsets of the raw header.
 */
#include "custody/BitcoinHeader.h"

#include "custody/CustodySettings.h"
#include "base/LowerHex.h"

#include <platform/URLSession.h>

#include <openssl/sha.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace qor::BitcoinHeader {

namespace {

constexpr std::size_t headerSize = 80;

// The caller ensures that at + 3 lies inside the header. Bytes 78 56 34 12 give 0x12345678.
std::uint32_t littleEndian(const Bytes& header, std::size_t at) {
    return std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 | std::uint32_t(header[at + 2]) << 16 |
           std::uint32_t(header[at + 3]) << 24;
}

// SHA-256 twice, reversed so that the first byte is the most significant.
Bytes reversedDoubleHash(const Bytes& header) {
    Bytes once(SHA256_DIGEST_LENGTH), twice(SHA256_DIGEST_LENGTH);
    SHA256(header.data(), header.size(), once.data());
    SHA256(once.data(), once.size(), twice.data());
    std::reverse(twice.begin(), twice.end());
    return twice;
}

// A line break after an answer would otherwise make two equal hashes differ, or give hex text an
// odd length.
std::string trimmed(const Bytes& bytes) {
    std::string text(bytes.begin(), bytes.end());
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> fetchText(const std::string& url, const OpenTimestamps::Network& network) {
    const auto parsed = URLSession::parsedURL(url);
    if (!parsed) return std::nullopt;
    const auto answer = network.get(*parsed);
    if (!answer) return std::nullopt;
    return trimmed(*answer);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> check(const Bytes& header, double minimumDifficulty) {
    if (header.size() != headerSize) return "The Bitcoin block header isn't 80 bytes.";
    const std::uint32_t bits = littleEndian(header, 72);
    const int exponent = int(bits >> 24);
    const std::uint32_t mantissa = bits & 0x007FFFFF;
    // Exponents 3 to 32 keep the three mantissa bytes inside the 32-byte target: 3 puts them at 29
    // to 31, 32 at 0 to 2.
    if (exponent < 3 || exponent > 32 || mantissa == 0 || (bits & 0x00800000))
        return "The Bitcoin block header's target is malformed.";
    // For bits 0x1d00ffff the exponent is 29 and the mantissa 65535, so the difficulty is 1 and
    // target bytes 3 to 5 are 00 ff ff.
    const double difficulty = 65535.0 / double(mantissa) * std::ldexp(1.0, 232 - 8 * exponent);
    // Written as a negation so that a NaN minimum refuses the header too.
    if (!(minimumDifficulty <= difficulty)) return "The Bitcoin block is too easy to be real.";
    Bytes target(32, 0);
    target[std::size_t(32 - exponent)] = std::uint8_t(mantissa >> 16);
    target[std::size_t(33 - exponent)] = std::uint8_t(mantissa >> 8);
    target[std::size_t(34 - exponent)] = std::uint8_t(mantissa);
    // Both are 32 bytes, most significant first, so vector order is numeric order. A hash equal to
    // the target passes.
    if (reversedDoubleHash(header) > target) return "The Bitcoin block header's work doesn't meet its target.";
    return std::nullopt;
}

// Bytes 36 to 67 in stored order, not reversed as blockHash is; a header cut short within them
// gives fewer than 32.
Bytes merkleRoot(const Bytes& header) {
    if (header.size() <= 36) return {};
    return Bytes(header.begin() + 36, header.begin() + std::ptrdiff_t(std::min<std::size_t>(header.size(), 68)));
}

std::int64_t time(const Bytes& header) {
    if (header.size() < 72) return 0;
    return littleEndian(header, 68);
}

std::string blockHash(const Bytes& header) {
    const Bytes hash = reversedDoubleHash(header);
    return lowerHex(hash.data(), hash.size());
}

std::optional<Bytes> fetch(std::int64_t height, const OpenTimestamps::Network& network) {
    const auto& explorers = custodySettings().explorers;
    std::set<std::string> hashes;
    for (const std::string& explorer : explorers) {
        auto answer = fetchText(explorer + "/block-height/" + std::to_string(height), network);
        if (!answer) return std::nullopt;
        // Explorers that differ only in letter case still agree.
        std::transform(answer->begin(), answer->end(), answer->begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        hashes.insert(*answer);
    }
    // Also stops an empty explorer list before explorers[0] is read.
    if (hashes.size() != 1) return std::nullopt;
    const std::string& hash = *hashes.begin();
    const auto text = fetchText(explorers[0] + "/block/" + hash + "/header", network);
    if (!text) return std::nullopt;
    auto header = hexBytes(*text);
    if (!header || blockHash(*header) != hash) return std::nullopt;
    return header;
}

// Empty text gives empty bytes, not none; "4f" gives 79.
std::optional<Bytes> hexBytes(const std::string& text) {
    if (text.size() % 2) return std::nullopt;
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(std::uint8_t(high << 4 | low));
    }
    return bytes;
}

} // namespace qor::BitcoinHeader
