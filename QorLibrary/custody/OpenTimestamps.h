#pragma once

// OpenTimestamps: submitting a digest to the calendars, upgrading a pending proof once the
// calendars have put it in a Bitcoin block, walking a proof's operations to its attestations, and
// the ".ots" proof format, for SHA-256 proofs. Every reader is bounded in depth, length and size.

#include <services/UserFacingError.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qor {

class OpenTimestampsError : public std::runtime_error, public UserFacingError {
public:
    explicit OpenTimestampsError(const std::string& description) : std::runtime_error(description) {}
    std::string errorDescription() const { return what(); }
    std::optional<std::string> userDescription() const override { return what(); }
};

namespace OpenTimestamps {

using Bytes = std::vector<std::uint8_t>;

struct Operation {
    enum class Kind { append, prepend, sha256, sha1, reverse, hexlify };
    Kind kind = Kind::sha256;
    Bytes payload; // append and prepend only
    bool operator==(const Operation&) const = default;
};

struct Attestation {
    enum class Kind { pending, bitcoin, unknown };
    Kind kind = Kind::pending;
    std::string url;        // pending
    std::uint64_t height{}; // bitcoin
    Bytes tag;              // unknown: its 8-byte tag
    Bytes payload;          // unknown
    bool operator==(const Attestation&) const = default;
};

struct Branch;

struct Node {
    std::vector<Attestation> attestations;
    std::vector<Branch> ops;
    bool operator==(const Node&) const;
};

struct Branch {
    Operation op;
    Node node;
    bool operator==(const Branch&) const = default;
};

struct Proof {
    Bytes digest;
    Node root;
    bool operator==(const Proof&) const = default;
};

// The two transfers; get gives none when the server does not have the answer (not HTTP 200).
struct Network {
    std::function<Bytes(const std::string& url, const Bytes& body)> post;
    std::function<std::optional<Bytes>(const std::string& url)> get;
};

// The calendar list, in order.
const std::vector<std::string>& calendars();
// The default transfers over HTTPS.
const Network& defaultNetwork();
Bytes defaultPost(const std::string& url, const Bytes& body);
std::optional<Bytes> defaultGet(const std::string& url);

Proof submit(const Bytes& digest, const std::string& calendar, const Network& network);
Proof upgrade(const Proof& proof, const Network& network);
Bytes apply(const Operation& operation, const Bytes& message);
std::vector<std::pair<Bytes, Attestation>> attestations(const Node& node, const Bytes& message);
Bytes serialize(const Proof& proof);
Proof parse(const Bytes& bytes);
Node parseReply(const Bytes& bytes);

} // namespace OpenTimestamps

} // namespace qor
