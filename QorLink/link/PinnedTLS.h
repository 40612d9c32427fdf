#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QorLink/link/LinkIdentity.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace qor {

class LinkConnection;
struct TLSLibrary;

// TLS 1.3 in both directions, trusting the peer by the pin of its key alone: no chain, dates,
// names or extensions are examined, while TLS itself still proves the peer holds the key.
namespace PinnedTLS {

// Decides on the peer's pin (none when no P-256 key can be read from its certificate).
using Accept = std::function<bool(const std::optional<std::string>& pin)>;

struct Parameters {
    const TLSLibrary* library = nullptr; // the TLS library the context was made with
    std::shared_ptr<SSL_CTX> context;
    Accept accept;
    // How long a dialled TCP connection may take to be established.
    double tcpTimeout = 6;
};

// Throws LinkError::certificate when the identity cannot be taken by the TLS layer.
std::shared_ptr<const Parameters> parameters(const TlsIdentity& identity, bool requirePeer, Accept accept);

// The pin of an open connection's peer, or none.
std::optional<std::string> peerPin(const LinkConnection& connection);

} // namespace PinnedTLS
} // namespace qor
