/*
 * Builds the OpenSSL context that a link's handshakes use and reads the peer's pin back from an
 * open connection. parameters() loads the library, restricts the context to TLS 1.3, installs the
 * identity and puts verifyByPin in place of OpenSSL's chain check. During a handshake that
 * callback turns the peer's certificate into a pin and leaves the decision to the accept function
 * stored beside the context.
 */
#include "QorLink/link/PinnedTLS.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "QorLink/link/LinkConnection.h"
#include "QorLink/link/LinkError.h"
#include "platform/SystemLog.h"
#include "platform/TLSLibrary.h"

namespace qor::PinnedTLS {
namespace {

// Returning 1 lets the handshake go on and 0 ends it, with an error set so that OpenSSL has a
// reason to report. An empty accept function refuses every peer.
int verifyByPin(X509_STORE_CTX* store, void* argument) {
    const auto* parameters = static_cast<const Parameters*>(argument);
    const auto pin = LinkIdentity::pin(X509_STORE_CTX_get0_cert(store));
    if (parameters->accept && parameters->accept(pin)) return 1;
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

} // namespace

std::shared_ptr<const Parameters> parameters(const TlsIdentity& identity, bool requirePeer, Accept accept) {
    std::string unopened;
    const TLSLibrary* tls = tlsLibrary(unopened);
    if (!tls) {
        // It comes with the crypto library the program links, so only a broken install lacks it.
        SystemLog::write(SystemLog::Level::error, "link", "link: " + unopened);
        throw LinkError(LinkError::Kind::certificate);
    }
    auto made = std::make_shared<Parameters>();
    made->library = tls;
    made->accept = std::move(accept);
    SSL_CTX* context = tls->SSL_CTX_new(tls->TLS_method());
    if (context == nullptr) throw LinkError(LinkError::Kind::certificate);
    made->context.reset(context, tls->SSL_CTX_free);
    if (tls->SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION) != 1 ||
        tls->SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) != 1 ||
        tls->SSL_CTX_use_certificate(context, identity.certificate.get()) != 1 ||
        tls->SSL_CTX_use_PrivateKey(context, identity.key.get()) != 1 || tls->SSL_CTX_check_private_key(context) != 1) {
        throw LinkError(LinkError::Kind::certificate);
    }
    // On a server, without the second flag a client that sends no certificate completes the
    // handshake and verifyByPin is not called for it.
    tls->SSL_CTX_set_verify(context, SSL_VERIFY_PEER | (requirePeer ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0), nullptr);
    // The context keeps only a bare pointer, so the Parameters must stay alive as long as any
    // handshake can run on this context.
    tls->SSL_CTX_set_cert_verify_callback(context, verifyByPin, made.get());
    // A peer that closes without saying so has closed all the same; resumption is never used.
    tls->SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_TICKET);
    tls->SSL_CTX_set_num_tickets(context, 0);
    tls->SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    return made;
}

std::optional<std::string> peerPin(const LinkConnection& connection) {
    SSL* ssl = connection.ssl();
    if (ssl == nullptr) return std::nullopt;
    // A connection has its TLS state only once the library was opened.
    std::string unopened;
    const TLSLibrary* tls = tlsLibrary(unopened);
    if (auto pin = LinkIdentity::pin(tls->SSL_get0_peer_certificate(ssl))) return pin;
    STACK_OF(X509)* chain = tls->SSL_get_peer_cert_chain(ssl);
    for (int i = 0; chain != nullptr && i < sk_X509_num(chain); ++i) {
        if (auto pin = LinkIdentity::pin(sk_X509_value(chain, i))) return pin;
    }
    return std::nullopt;
}

} // namespace qor::PinnedTLS
