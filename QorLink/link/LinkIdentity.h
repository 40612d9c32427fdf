#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "services/JsonCoding.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace qor {

// A P-256 signing key, rebuilt from its raw 32-byte scalar.
class LinkKey {
public:
    // Throws LinkKeyError when the bytes are not a scalar of the curve.
    static LinkKey fromRaw(const Bytes& scalar);
    static LinkKey generate();

    Bytes rawRepresentation() const;
    // The public key in its uncompressed X9.63 form: 0x04, X, Y (65 bytes).
    Bytes publicKeyX963() const;
    EVP_PKEY* get() const { return key_.get(); }

private:
    explicit LinkKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
    std::shared_ptr<EVP_PKEY> key_;
};

class LinkKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The certificate and key in the form the TLS layer takes them.
struct TlsIdentity {
    std::shared_ptr<X509> certificate;
    std::shared_ptr<EVP_PKEY> key;
};

using LinkTimePoint = std::chrono::system_clock::time_point;

// One end's key with a self-signed certificate made for it. Peers check only the key, by its pin.
struct LinkIdentity {
    LinkKey key;
    Bytes certificateDER;

    static LinkIdentity make(LinkKey key, const std::string& commonName, LinkTimePoint notBefore, int days);

    // Throws LinkError::certificate when the certificate does not parse or is not for the key.
    TlsIdentity secIdentity() const;

    std::string pin() const;
    // The pin of public-key bytes, hashed as given.
    static std::string pin(const Bytes& publicKey);
    // The pin of a certificate's key, or none when the key is not a readable P-256 key.
    static std::optional<std::string> pin(X509* certificate);
};

Bytes makeCertificate(const LinkKey& key, const std::string& commonName, LinkTimePoint notBefore,
                      LinkTimePoint notAfter);
Bytes derElement(std::uint8_t tag, const Bytes& content);
Bytes derTime(LinkTimePoint time);
Bytes randomSerial();

} // namespace qor
