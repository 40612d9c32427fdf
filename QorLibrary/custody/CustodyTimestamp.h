#pragma once

// RFC 3161 time-stamps of the custody log's head: the request, the transport and the check of a
// reply, fresh or stored years ago. The DER reading and writing is our own and descends only
// along the fixed path the checks follow; the CMS signature and the certificate chain are checked
// with OpenSSL against the one root built in for the authority, at the stamped time, offline.

#include <services/UserFacingError.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor {

class CustodyTimestampError : public std::runtime_error, public UserFacingError {
public:
    explicit CustodyTimestampError(const std::string& description) : std::runtime_error(description) {}
    std::string errorDescription() const { return what(); }
    std::optional<std::string> userDescription() const override { return what(); }
};

namespace CustodyTimestamp {

using Bytes = std::vector<std::uint8_t>;

// One DER element: the identifier octet as it stands, and the content octets.
struct Node {
    std::uint8_t tag = 0;
    Bytes content;
    bool operator==(const Node&) const = default;
};

const std::string& qualifiedAuthority();
const std::string& freeAuthority();
const std::string& defaultAuthority();
// The built-in roots, DER; empty when the build has none for that authority.
const Bytes& qualifiedRoot();
const Bytes& freeRoot();

Bytes request(const Bytes& digest, std::uint64_t nonce);
Bytes nonceBytes(std::uint64_t nonce);
// POSTs the request; the reply body of an HTTP 200. Transfer failures throw URLError.
Bytes post(const Bytes& request, const std::string& endpoint);

// The reply's TSTInfo fields once status, token, signature and imprint hold.
std::vector<Node> check(const Bytes& reply, const Bytes& digest, const std::string& authority);
// genTime as seconds since 1970, with its fraction.
double time(const std::vector<Node>& fields);
double stampedTime(const Bytes& reply, const Bytes& digest, std::uint64_t nonce, const std::string& authority);
double stampedTime(const Bytes& reply, const Bytes& digest, const std::string& authority);
// A reply that passed is remembered for the life of the process, by a digest of the exact bytes
// it was checked with, and not checked again. This forgets them all, as a new process starts:
// for measuring the first check of a process.
void forgetCheckedReplies();
std::string authorityName(const std::string& authority);

std::vector<Node> nodes(const Bytes& bytes);
Node single(const Bytes& bytes);
Bytes der(std::uint8_t tag, const Bytes& content);
Bytes tstInfo(std::uint8_t tokenTag, const Bytes& content);
void checkSignature(const Bytes& token, const Bytes& content, double time, const std::string& authority);

// PEM text as DER; empty when the text holds no certificate.
Bytes certificateDER(const std::string& pem);

} // namespace CustodyTimestamp

} // namespace qor
