/*
 * Makes P-256 link keys with OpenSSL, writes a self-signed X.509 certificate for a key as DER, and
 * names a public key by its pin, the SHA-256 of its 65-byte point in hex. A key comes from fromRaw
 * or generate; LinkIdentity::make signs a certificate with it, and secIdentity parses that
 * certificate back and checks it against the key before handing both over for TLS. An identity's
 * pin and a certificate's pin both take their bytes from publicPoint, so they agree whenever the
 * key is the same.
 */
#include "QorLink/link/LinkIdentity.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>

#include "QorLink/link/LinkError.h"

namespace qor {
namespace {

// Makes a unique_ptr deleter from an OpenSSL free function. The function is a template argument,
// so the deleter holds no state.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using BigNum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using ParamBuild = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// Takes over one reference to the key; the last copy of the shared_ptr drops it with
// EVP_PKEY_free.
std::shared_ptr<EVP_PKEY> ownKey(EVP_PKEY* key) { return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free); }

// Built on the first call and then shared; C++ runs this initialization once even when threads
// race for it.
const Group& p256() {
    static const Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    return group;
}

// One form byte and two 32-byte coordinates make 65. A failed encoding gives empty bytes, which
// fromRaw tests for.
Bytes uncompressed(const EC_POINT* point) {
    Bytes out(65);
    if (EC_POINT_point2oct(p256().get(), point, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(), nullptr) != 65) {
        return {};
    }
    return out;
}

// The 65-byte uncompressed public key of a P-256 key, or empty bytes for any other key.
Bytes publicPoint(EVP_PKEY* key) {
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return {};
    char group[64] = {};
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, nullptr) != 1) return {};
    if (std::string_view(group) != "prime256v1") return {};
    unsigned char encoded[133];
    std::size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, encoded, sizeof encoded, &length) != 1) return {};
    // The key may hold its point in compressed form. Decoding it and writing it out again gives
    // the same 65 bytes either way, so a pin doesn't depend on the encoding; decoding also rejects
    // a point that is not on the curve.
    const Point point(EC_POINT_new(p256().get()));
    if (!point || EC_POINT_oct2point(p256().get(), point.get(), encoded, length, nullptr) != 1) return {};
    return uncompressed(point.get());
}

std::string hex(const unsigned char* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Takes the identifier's content bytes already encoded and adds just the tag and length.
Bytes oid(std::initializer_list<std::uint8_t> bytes) { return derElement(0x06, Bytes(bytes)); }

// Signs in two passes: with no buffer, EVP_DigestSign reports the largest size a signature can
// have; the second call writes the signature and sets its real length.
Bytes sign(const LinkKey& key, const Bytes& message) {
    const MdContext context(EVP_MD_CTX_new());
    std::size_t length = 0;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, message.data(), message.size()) != 1) {
        throw LinkKeyError("The link key couldn't sign.");
    }
    Bytes signature(length);
    if (EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1) {
        throw LinkKeyError("The link key couldn't sign.");
    }
    // An ECDSA signature is DER with two integers of varying length, so it can be shorter than the
    // size reported first. Unused bytes left at the end would become part of the certificate.
    signature.resize(length);
    return signature;
}

} // namespace

LinkKey LinkKey::fromRaw(const Bytes& scalar) {
    const BigNum priv(BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), nullptr));
    const BIGNUM* order = EC_GROUP_get0_order(p256().get());
    // A private scalar must lie between 1 and the curve's order minus 1, in exactly 32 bytes, so a
    // short value needs its leading zeros.
    if (scalar.size() != 32 || !priv || BN_is_zero(priv.get()) || BN_cmp(priv.get(), order) >= 0) {
        throw LinkKeyError("The link key is not a P-256 private key.");
    }
    // The public point is the scalar times the curve's generator; it is computed here because the
    // raw form holds just the scalar.
    const Point point(EC_POINT_new(p256().get()));
    if (!point || EC_POINT_mul(p256().get(), point.get(), priv.get(), nullptr, nullptr, nullptr) != 1) {
        throw LinkKeyError("The link key's public key couldn't be computed.");
    }
    const Bytes pub = uncompressed(point.get());
    const ParamBuild build(OSSL_PARAM_BLD_new());
    if (!build || pub.empty() ||
        OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get()) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size()) != 1) {
        throw LinkKeyError("The link key couldn't be rebuilt.");
    }
    // The builder refers to priv and pub until this call copies them, so both must still be alive
    // here.
    const Params params(OSSL_PARAM_BLD_to_param(build.get()));
    const PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1) {
        throw LinkKeyError("The link key couldn't be rebuilt.");
    }
    return LinkKey(ownKey(key));
}

LinkKey LinkKey::generate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) throw LinkKeyError("A link key couldn't be made.");
    return LinkKey(ownKey(key));
}

Bytes LinkKey::rawRepresentation() const {
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key_.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) return {};
    // OpenSSL allocated this number for the caller; BN_clear_free wipes the private scalar as it
    // frees it.
    const BigNum owned(raw);
    Bytes out(32);
    // Pads with leading zeros to 32 bytes. Without them a small scalar would come out shorter and
    // fromRaw would refuse it.
    BN_bn2binpad(owned.get(), out.data(), static_cast<int>(out.size()));
    return out;
}

Bytes LinkKey::publicKeyX963() const { return publicPoint(key_.get()); }

// One DER element: tag, length, content. Lengths below 128 take one byte; longer ones take 0x80
// plus the count of length bytes, then the length in big-endian. 5 gives 05, 200 gives 81 C8 and
// 300 gives 82 01 2C.
Bytes derElement(std::uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    const std::size_t n = content.size();
    if (n < 128) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        Bytes length;
        // Takes the lowest byte first and inserts it at the front, so the result is big-endian
        // with no leading zero, as DER requires.
        for (std::size_t rest = n; rest != 0; rest >>= 8)
            length.insert(length.begin(), static_cast<std::uint8_t>(rest));
        out.push_back(static_cast<std::uint8_t>(0x80 + length.size()));
        out.insert(out.end(), length.begin(), length.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes derTime(LinkTimePoint time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    const int year = parts.tm_year + 1900;
    char text[32];
    // X.509 wants UTCTime with a two-digit year through 2049 and GeneralizedTime with four digits
    // from 2050 on. 4 May 2031, 03:02:01 becomes 310504030201Z under tag 0x17; the same moment in
    // 2050 becomes 20500504030201Z under 0x18.
    const bool generalized = year >= 2050;
    if (generalized) {
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", year, parts.tm_mon + 1, parts.tm_mday,
                      parts.tm_hour, parts.tm_min, parts.tm_sec);
    } else {
        std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", year % 100, parts.tm_mon + 1, parts.tm_mday,
                      parts.tm_hour, parts.tm_min, parts.tm_sec);
    }
    const std::string_view written(text);
    return derElement(generalized ? 0x18 : 0x17, Bytes(written.begin(), written.end()));
}

Bytes randomSerial() {
    Bytes serial(16);
    if (RAND_bytes(serial.data(), static_cast<int>(serial.size())) != 1) throw LinkKeyError("No random bytes.");
    // Clearing the top bit keeps the DER integer positive, and setting the lowest bit keeps the
    // first byte from being zero, which DER would not allow as padding. 0xFF becomes 0x7F and 0x80
    // becomes 0x01.
    serial[0] = static_cast<std::uint8_t>((serial[0] & 0x7E) | 0x01);
    return serial;
}

Bytes makeCertificate(const LinkKey& key, const std::string& commonName, LinkTimePoint notBefore,
                      LinkTimePoint notAfter) {
    // Must name the scheme that sign uses, ECDSA with SHA-256. X.509 wants the same value inside
    // the signed part and beside the signature, so both use this one.
    const Bytes algorithm = derElement(0x30, oid({0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}));
    // A name with a single attribute, the common name as a UTF-8 string. It serves as issuer and
    // subject alike, as a self-signed certificate needs.
    const Bytes name = derElement(
        0x30,
        derElement(0x31, derElement(0x30, concat({oid({0x55, 0x04, 0x03}),
                                                  derElement(0x0C, Bytes(commonName.begin(), commonName.end()))}))));
    // The 0x00 before the point is the BIT STRING's count of unused bits, not part of the key; the
    // signature below has one too.
    const Bytes keyInfo =
        derElement(0x30, concat({derElement(0x30, concat({oid({0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01}),
                                                          oid({0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07})})),
                                 derElement(0x03, concat({Bytes{0x00}, key.publicKeyX963()}))}));
    // One extension, marked critical by the BOOLEAN 0xFF; its value is an empty SEQUENCE wrapped
    // in an OCTET STRING.
    const Bytes extensions = derElement(
        0xA3, derElement(0x30, derElement(0x30, concat({oid({0x55, 0x1D, 0x13}), derElement(0x01, Bytes{0xFF}),
                                                        derElement(0x04, derElement(0x30, {}))}))));
    // X.509 fixes this order: version, serial, algorithm, issuer, validity, subject, key,
    // extensions. The version number 2 means v3, which extensions require.
    const Bytes tbs =
        derElement(0x30, concat({derElement(0xA0, derElement(0x02, Bytes{0x02})), derElement(0x02, randomSerial()),
                                 algorithm, name, derElement(0x30, concat({derTime(notBefore), derTime(notAfter)})),
                                 name, keyInfo, extensions}));
    // The signature covers exactly these tbs bytes. Building them a second time would draw another
    // serial and the signature would no longer match.
    return derElement(0x30, concat({tbs, algorithm, derElement(0x03, concat({Bytes{0x00}, sign(key, tbs)}))}));
}

LinkIdentity LinkIdentity::make(LinkKey key, const std::string& commonName, LinkTimePoint notBefore, int days) {
    // Widened to 64 bits before multiplying, so a large count of days doesn't overflow an int; 365
    // days are 31,536,000 seconds.
    const LinkTimePoint notAfter = notBefore + std::chrono::seconds(static_cast<std::int64_t>(days) * 86'400);
    // Must come before the key is moved into the result.
    Bytes der = makeCertificate(key, commonName, notBefore, notAfter);
    return LinkIdentity{std::move(key), std::move(der)};
}

TlsIdentity LinkIdentity::secIdentity() const {
    // d2i_X509 advances the pointer it is given, so it gets a copy.
    const unsigned char* cursor = certificateDER.data();
    X509* parsed = d2i_X509(nullptr, &cursor, static_cast<long>(certificateDER.size()));
    if (parsed == nullptr) throw LinkError(LinkError::Kind::certificate);
    std::shared_ptr<X509> certificate(parsed, X509_free);
    if (key.get() == nullptr || X509_check_private_key(certificate.get(), key.get()) != 1) {
        throw LinkError(LinkError::Kind::certificate);
    }
    // ownKey will drop one reference of its own, apart from the one LinkKey holds. Without this
    // extra reference the key would be released twice.
    EVP_PKEY_up_ref(key.get());
    return TlsIdentity{std::move(certificate), ownKey(key.get())};
}

std::string LinkIdentity::pin() const { return pin(key.publicKeyX963()); }

// The 32-byte digest becomes 64 lower-case hex digits.
std::string LinkIdentity::pin(const Bytes& publicKey) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(publicKey.data(), publicKey.size(), digest);
    return hex(digest, sizeof digest);
}

std::optional<std::string> LinkIdentity::pin(X509* certificate) {
    if (certificate == nullptr) return std::nullopt;
    // The certificate keeps ownership of the key returned here, so it is not freed.
    const Bytes point = publicPoint(X509_get0_pubkey(certificate));
    if (point.empty()) return std::nullopt;
    return pin(point);
}

} // namespace qor
