#include "custody/CustodyTimestamp.h"

#include "custody/CustodySettings.h"

#include <platform/URLSession.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

namespace qor::CustodyTimestamp {

namespace {

const Bytes sha256Identifier{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};

[[noreturn]] void fail(const std::string& message) { throw CustodyTimestampError(message); }

constexpr const char* cutShort = "The reply is cut short.";
constexpr const char* unsupportedLength = "The reply has an unsupported length.";
constexpr const char* malformed = "The reply is malformed.";
constexpr const char* missingField = "The reply is missing a field.";
constexpr const char* differentHash = "The time-stamp is for a different hash.";
constexpr const char* noTime = "The time-stamp has no readable time.";
// A time-stamp reply with its signer's certificates is a few kilobytes; what a server sends past
// this is never held.
constexpr std::size_t replyLimit = 1'048'576;

// The fields of a constructed element, at least `count` of them.
std::vector<Node> fields(const Node& node, std::size_t count) {
    std::vector<Node> list = nodes(node.content);
    if (list.size() < count) fail(missingField);
    return list;
}

Node sequenceOf(const Bytes& bytes) {
    Node node = single(bytes);
    if (node.tag != 0x30) fail(malformed);
    return node;
}

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* pointer) const { Free(pointer); }
};
using CMS = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using BIOHandle = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void freeCertificates(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }
using Certificates = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeCertificates>>;

// A built-in root, read once: OpenSSL 3.0 spends about as much on reading a certificate's key as on
// checking a signature with it, and every stored reply is checked against the same two roots.
X509* parsedRoot(const Bytes& der) {
    if (der.empty()) return nullptr;
    const unsigned char* bytes = der.data();
    return d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
}

X509* rootFor(const std::string& authority) {
    // Never freed: the roots are settings of the process, checked against until it ends.
    static X509* const qualified = parsedRoot(qualifiedRoot());
    static X509* const freeOne = parsedRoot(freeRoot());
    if (authority == qualifiedAuthority()) return qualified;
    if (authority == freeAuthority()) return freeOne;
    return nullptr;
}

using Key = std::array<std::uint8_t, 32>;

// The SHA-256 of the values, each behind its length, so that no two lists of values share a key.
template <class... Values>
Key keyOf(const Values&... values) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Key key{};
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    const auto feed = [&](const auto& value) {
        const std::uint64_t length = value.size();
        ok = ok && EVP_DigestUpdate(context.get(), &length, sizeof length) == 1 &&
             EVP_DigestUpdate(context.get(), value.data(), value.size()) == 1;
    };
    (feed(values), ...);
    if (!ok || EVP_DigestFinal_ex(context.get(), key.data(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is unavailable");
    return key;
}

// Certificates the stored replies carry, each read once: every reply of an authority carries the
// same signer's certificate, and reading one (its key above all) costs OpenSSL 3.0 more than
// checking a reply's signature. Beside them, the signers found to chain to a root for
// time-stamping, with the chain, whose certificates' dates are then held against each reply's
// time. Only what passed is kept; anything else is checked in full every time.
class KnownCertificates {
public:
    static KnownCertificates& shared() {
        static KnownCertificates* known = new KnownCertificates(); // never destroyed: checks may run at exit
        return *known;
    }

    // The certificate of exactly these bytes, with a reference of the caller's; null when they are none.
    X509* certificate(const Key& key, const Bytes& der) {
        {
            const std::lock_guard lock(mutex_);
            const auto found = certificates_.find(key);
            if (found != certificates_.end()) {
                X509_up_ref(found->second.get());
                return found->second.get();
            }
        }
        const unsigned char* bytes = der.data();
        X509* read = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
        // The whole of the bytes, as inside the token, or it is not this certificate.
        if (read && bytes != der.data() + der.size()) {
            X509_free(read);
            return nullptr;
        }
        if (!read) return nullptr;
        const std::lock_guard lock(mutex_);
        if (certificates_.size() >= kMost) certificates_.clear();
        X509_up_ref(read);
        certificates_.emplace(key, Certificate(read));
        return read;
    }

    // Whether the chain found for this key holds at the time: none when no chain is known for it.
    std::optional<bool> chainHoldsAt(const Key& key, time_t time) {
        const std::lock_guard lock(mutex_);
        const auto found = chains_.find(key);
        if (found == chains_.end()) return std::nullopt;
        return std::all_of(found->second.begin(), found->second.end(), [&](const Certificate& certificate) {
            return X509_cmp_time(X509_get0_notBefore(certificate.get()), &time) < 0 &&
                   X509_cmp_time(X509_get0_notAfter(certificate.get()), &time) > 0;
        });
    }

    void rememberChain(const Key& key, STACK_OF(X509) * chain) {
        std::vector<Certificate> kept;
        for (int i = 0; i < sk_X509_num(chain); ++i) {
            X509* certificate = sk_X509_value(chain, i);
            X509_up_ref(certificate);
            kept.emplace_back(certificate);
        }
        const std::lock_guard lock(mutex_);
        if (chains_.size() >= kMost) chains_.clear();
        chains_.emplace(key, std::move(kept));
    }

    void forget() {
        const std::lock_guard lock(mutex_);
        certificates_.clear();
        chains_.clear();
    }

private:
    // A few authorities' signers, renewed every year or two.
    static constexpr std::size_t kMost = 256;
    std::mutex mutex_;
    std::map<Key, Certificate> certificates_;
    std::map<Key, std::vector<Certificate>> chains_;
};

// A token's certificates apart from the rest of it, which is laid out again without them: the
// signature covers neither. None when the token has another shape; it is then read whole.
struct SplitToken {
    Bytes rest;
    std::vector<Bytes> certificates;
    std::vector<Key> keys; // of each certificate's bytes
};

std::optional<SplitToken> splitToken(const Bytes& token) {
    try {
        const Node whole = single(token);
        std::vector<Node> info = nodes(whole.content);
        if (whole.tag != 0x30 || info.size() != 2 || info[1].tag != 0xA0) return std::nullopt;
        const Node signedData = single(info[1].content);
        if (signedData.tag != 0x30) return std::nullopt;
        SplitToken split;
        Bytes fields;
        for (const Node& field : nodes(signedData.content)) {
            if (field.tag != 0xA0) {
                const Bytes laid = der(field.tag, field.content);
                fields.insert(fields.end(), laid.begin(), laid.end());
                continue;
            }
            if (!split.keys.empty()) return std::nullopt;
            for (const Node& certificate : nodes(field.content)) {
                if (certificate.tag != 0x30) return std::nullopt; // another kind of certificate
                split.certificates.push_back(der(certificate.tag, certificate.content));
                split.keys.push_back(keyOf(split.certificates.back()));
            }
            if (split.keys.empty()) return std::nullopt;
        }
        if (split.keys.empty()) return std::nullopt;
        Bytes content = der(info[0].tag, info[0].content);
        const Bytes wrapped = der(0xA0, der(0x30, fields));
        content.insert(content.end(), wrapped.begin(), wrapped.end());
        split.rest = der(0x30, content);
        return split;
    } catch (const CustodyTimestampError&) {
        return std::nullopt;
    }
}

// The signer's certificate chained to the root alone, for time-stamping, at the time given or, with
// none, at any time.
bool chainHolds(X509* signer, STACK_OF(X509) * untrusted, X509* root, std::optional<time_t> time,
                const std::optional<Key>& remember) {
    const Store store(X509_STORE_new());
    const StoreContext context(X509_STORE_CTX_new());
    if (!store || !context || X509_STORE_add_cert(store.get(), root) != 1) return false;
    if (X509_STORE_CTX_init(context.get(), store.get(), signer, untrusted) != 1) return false;
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    // The root may be an intermediate authority; it is the only anchor either way.
    X509_VERIFY_PARAM_set_flags(parameters, time ? X509_V_FLAG_PARTIAL_CHAIN
                                                 : X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_CHECK_TIME);
    if (time) X509_VERIFY_PARAM_set_time(parameters, *time);
    X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_TIMESTAMP_SIGN);
    if (X509_verify_cert(context.get()) != 1) return false;
    if (remember) KnownCertificates::shared().rememberChain(*remember, X509_STORE_CTX_get0_chain(context.get()));
    return true;
}

// The signer's certificate, for time-stamping, chained to the root alone, valid at the time.
// `given` holds the token's certificates when they were taken out of it, with their keys.
bool signerTrusted(CMS_ContentInfo* cms, STACK_OF(X509) * given, const std::vector<Key>& keys, const Bytes& content,
                   X509* root, const Bytes& rootBytes, double time) {
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    if (!signers || sk_CMS_SignerInfo_num(signers) != 1) return false;
    // The signature over the content the token carries, which must be the TSTInfo read from it; a
    // separate content BIO is not used, as OpenSSL 3.0's CMS_verify leaks a copy of it on some
    // failures. The chain is judged below, against the root alone.
    ASN1_OCTET_STRING** carried = CMS_get0_content(cms);
    if (!carried || !*carried || ASN1_STRING_length(*carried) != static_cast<int>(content.size()) ||
        !std::equal(content.begin(), content.end(), ASN1_STRING_get0_data(*carried)))
        return false;
    const Store empty(X509_STORE_new());
    if (!empty || CMS_verify(cms, given, empty.get(), nullptr, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1)
        return false;
    X509* signer = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, 0), nullptr, &signer, nullptr, nullptr);
    if (!signer) return false;
    const auto at = static_cast<time_t>(std::floor(time));
    if (!given) {
        const Certificates certificates(CMS_get1_certs(cms));
        return chainHolds(signer, certificates.get(), root, at, std::nullopt);
    }
    // The same signer among the same certificates chains the same way at any time; only the
    // chain's dates differ from one reply to the next.
    std::optional<Key> chain;
    for (int i = 0; i < sk_X509_num(given); ++i) {
        if (sk_X509_value(given, i) != signer) continue;
        const std::string signerIndex = std::to_string(i);
        std::string all;
        for (const Key& key : keys) all.append(key.begin(), key.end());
        chain = keyOf(rootBytes, signerIndex, all);
    }
    if (chain) {
        const std::optional<bool> holds = KnownCertificates::shared().chainHoldsAt(*chain, at);
        if (holds == true) return true;
        if (!holds && chainHolds(signer, given, root, std::nullopt, chain) &&
            KnownCertificates::shared().chainHoldsAt(*chain, at) == true)
            return true;
    }
    // Not known to hold, or not at this time: judged in full at the time.
    return chainHolds(signer, given, root, at, std::nullopt);
}

// Replies that passed every check, each under the SHA-256 of all it was checked with: the
// authority, the root, the digest and the reply's bytes, each behind its length. The checks read
// nothing else (the chain is judged at the stamped time, not the clock's), so a remembered reply
// holds exactly as it would if checked again, and a reply with one byte changed is another key,
// checked in full. A library opened again in the same process, or a stamp taken while it is open,
// is not checked twice.
class CheckedReplies {
public:
    using Key = std::array<std::uint8_t, 32>;

    static CheckedReplies& shared() {
        static CheckedReplies* replies = new CheckedReplies(); // never destroyed: checks may run at exit
        return *replies;
    }

    static Key keyOf(const Bytes& reply, const Bytes& digest, const std::string& authority, const Bytes& root) {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        Key key{};
        bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
        const auto feed = [&](const void* bytes, std::size_t size) {
            const std::uint64_t length = size;
            ok = ok && EVP_DigestUpdate(context.get(), &length, sizeof length) == 1 &&
                 EVP_DigestUpdate(context.get(), bytes, size) == 1;
        };
        feed(authority.data(), authority.size());
        feed(root.data(), root.size());
        feed(digest.data(), digest.size());
        feed(reply.data(), reply.size());
        if (!ok || EVP_DigestFinal_ex(context.get(), key.data(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is unavailable");
        return key;
    }

    std::optional<double> find(const Key& key) {
        const std::lock_guard lock(mutex_);
        const auto found = times_.find(key);
        if (found == times_.end()) return std::nullopt;
        return found->second;
    }

    void remember(const Key& key, double time) {
        const std::lock_guard lock(mutex_);
        if (times_.size() >= kMost) times_.clear();
        times_.emplace(key, time);
    }

    void forget() {
        const std::lock_guard lock(mutex_);
        times_.clear();
    }

private:
    // About a hundred bytes each; more than years of hourly stamps.
    static constexpr std::size_t kMost = std::size_t{1} << 16;
    std::mutex mutex_;
    std::map<Key, double> times_;
};

const Bytes& rootBytesFor(const std::string& authority) {
    static const Bytes none;
    if (authority == qualifiedAuthority()) return qualifiedRoot();
    if (authority == freeAuthority()) return freeRoot();
    return none;
}

} // namespace

const std::string& qualifiedAuthority() { return custodySettings().qualifiedAuthority; }
const std::string& freeAuthority() { return custodySettings().freeAuthority; }
const std::string& defaultAuthority() { return custodySettings().qualifiedAuthority; }

const Bytes& qualifiedRoot() {
    static const Bytes root = certificateDER(custodySettings().qualifiedRootPEM);
    return root;
}

const Bytes& freeRoot() {
    static const Bytes root = certificateDER(custodySettings().freeRootPEM);
    return root;
}

Bytes certificateDER(const std::string& pem) {
    const BIOHandle input(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    const Certificate certificate(input ? PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!certificate) return {};
    const int size = i2d_X509(certificate.get(), nullptr);
    if (size <= 0) return {};
    Bytes der(static_cast<std::size_t>(size));
    unsigned char* out = der.data();
    i2d_X509(certificate.get(), &out);
    return der;
}

Bytes der(std::uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    const std::size_t length = content.size();
    if (length < 128) {
        out.push_back(static_cast<std::uint8_t>(length));
    } else {
        Bytes digits;
        for (std::size_t rest = length; rest > 0; rest >>= 8) digits.insert(digits.begin(), rest & 0xFF);
        out.push_back(static_cast<std::uint8_t>(0x80 | digits.size()));
        out.insert(out.end(), digits.begin(), digits.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes nonceBytes(std::uint64_t nonce) {
    Bytes bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(nonce >> shift));
    while (bytes.size() > 1 && bytes.front() == 0) bytes.erase(bytes.begin());
    if (bytes.front() & 0x80) bytes.insert(bytes.begin(), 0);
    return bytes;
}

Bytes request(const Bytes& digest, std::uint64_t nonce) {
    Bytes identifier = der(0x06, sha256Identifier);
    const Bytes null{0x05, 0x00};
    identifier.insert(identifier.end(), null.begin(), null.end());
    Bytes imprint = der(0x30, identifier);
    const Bytes hashed = der(0x04, digest);
    imprint.insert(imprint.end(), hashed.begin(), hashed.end());
    Bytes body{0x02, 0x01, 0x01};
    for (const Bytes& part : {der(0x30, imprint), der(0x02, nonceBytes(nonce)), Bytes{0x01, 0x01, 0xFF}})
        body.insert(body.end(), part.begin(), part.end());
    return der(0x30, body);
}

Bytes post(const Bytes& request, const std::string& endpoint) {
    const auto url = URLSession::parsedURL(endpoint);
    if (!url) fail("Bad server address.");
    URLRequest http{*url, URLRequest::Method::post, {{"Content-Type", "application/timestamp-query"}}};
    http.timeout = std::chrono::seconds(30);
    // A time-stamp is a few KB: a server that sends it a byte at a time is not waited for.
    http.deadline = std::chrono::seconds(60);
    http.bodyLimit = replyLimit;
    http.body.assign(request.begin(), request.end());
    const URLReply reply = URLSession::data(http);
    if (reply.status != 200) fail("The time-stamp server didn't answer.");
    if (reply.overlong) fail("The time-stamp server sent far more than a time-stamp.");
    return Bytes(reply.body.begin(), reply.body.end());
}

std::vector<Node> nodes(const Bytes& bytes) {
    std::vector<Node> list;
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 2) fail(cutShort);
        const std::uint8_t tag = bytes[at];
        const std::uint8_t first = bytes[at + 1];
        std::size_t length = first;
        std::size_t start = at + 2;
        if (first >= 0x80) {
            const std::size_t count = first & 0x7F;
            if (count < 1 || count > 4 || size - start < count) fail(unsupportedLength);
            length = 0;
            for (std::size_t i = 0; i < count; ++i) length = (length << 8) | bytes[start + i];
            start += count;
        }
        if (size - start < length) fail(cutShort);
        list.push_back({tag, Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(start + length))});
        at = start + length;
    }
    return list;
}

Node single(const Bytes& bytes) {
    std::vector<Node> list = nodes(bytes);
    if (list.size() != 1) fail(malformed);
    return std::move(list.front());
}

Bytes tstInfo(std::uint8_t tokenTag, const Bytes& content) {
    if (tokenTag != 0x30) fail(malformed);
    const std::vector<Node> info = fields({tokenTag, content}, 2);
    const Node signedData = sequenceOf(info[1].content);
    const std::vector<Node> signedFields = fields(signedData, 3);
    if (signedFields[2].tag != 0x30) fail(malformed);
    const std::vector<Node> encapsulated = fields(signedFields[2], 2);
    const Node octets = single(encapsulated[1].content);
    if (octets.tag != 0x04) fail("The time-stamp is malformed.");
    return octets.content;
}

double time(const std::vector<Node>& tstFields) {
    if (tstFields.size() < 5) fail(missingField);
    const Node& genTime = tstFields[4];
    if (genTime.tag != 0x18) fail(noTime);
    const std::string text(genTime.content.begin(), genTime.content.end());
    if (text.size() <= 14 || text.back() != 'Z') fail(noTime);
    int parts[6];
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        int value = 0;
        for (int j = 0; j < widths[i]; ++j, ++at) {
            if (text[at] < '0' || text[at] > '9') fail(noTime);
            value = value * 10 + (text[at] - '0');
        }
        parts[i] = value;
    }
    std::tm utc{};
    utc.tm_year = parts[0] - 1900;
    utc.tm_mon = parts[1] - 1;
    utc.tm_mday = parts[2];
    utc.tm_hour = parts[3];
    utc.tm_min = parts[4];
    utc.tm_sec = parts[5];
    const std::time_t seconds = timegm(&utc);
    if (seconds == static_cast<std::time_t>(-1) && parts[0] != 1969) fail(noTime);
    const std::string fraction = "0" + text.substr(14, text.size() - 15);
    char* end = nullptr;
    double part = std::strtod(fraction.c_str(), &end);
    if (end != fraction.c_str() + fraction.size() || !std::isfinite(part)) part = 0;
    return static_cast<double>(seconds) + part;
}

void checkSignature(const Bytes& token, const Bytes& content, double time, const std::string& authority) {
    X509* const root = rootFor(authority);
    const std::optional<SplitToken> split = root ? splitToken(token) : std::nullopt;
    const Bytes& read = split ? split->rest : token;
    const unsigned char* in = read.data();
    const CMS cms(d2i_CMS_ContentInfo(nullptr, &in, static_cast<long>(read.size())));
    if (!cms) fail("The time-stamp's signature can't be read.");
    Certificates given;
    if (split) {
        given.reset(sk_X509_new_null());
        if (!given) fail("The time-stamp's signature can't be read.");
        for (std::size_t i = 0; i < split->certificates.size(); ++i) {
            X509* certificate = KnownCertificates::shared().certificate(split->keys[i], split->certificates[i]);
            if (!certificate) fail("The time-stamp's signature can't be read.");
            if (sk_X509_push(given.get(), certificate) <= 0) {
                X509_free(certificate);
                fail("The time-stamp's signature can't be read.");
            }
        }
    }
    if (!root || !signerTrusted(cms.get(), given.get(), split ? split->keys : std::vector<Key>{}, content, root,
                                rootBytesFor(authority), time))
        fail("The time-stamp isn't signed by " + authorityName(authority) + ".");
}

std::vector<Node> check(const Bytes& reply, const Bytes& digest, const std::string& authority) {
    const Node response = sequenceOf(reply);
    const std::vector<Node> parts = fields(response, 1);
    if (parts[0].tag != 0x30) fail(malformed);
    const std::vector<Node> status = fields(parts[0], 1);
    const Bytes granted{0x00}, withMods{0x01};
    if (status[0].tag != 0x02 || (status[0].content != granted && status[0].content != withMods))
        fail("The time-stamp server refused the request.");
    if (parts.size() < 2) fail(missingField);
    const Node& token = parts[1];
    const Bytes info = tstInfo(token.tag, token.content);
    const std::vector<Node> tstFields = fields(sequenceOf(info), 0);
    const double stamped = time(tstFields);
    checkSignature(der(token.tag, token.content), info, stamped, authority);
    if (tstFields.size() < 3) fail(missingField);
    if (tstFields[2].tag != 0x30) fail(malformed);
    const std::vector<Node> imprint = fields(tstFields[2], 1);
    if (imprint[0].tag != 0x30) fail(malformed);
    const std::vector<Node> algorithm = fields(imprint[0], 1);
    if (algorithm[0].content != sha256Identifier) fail(differentHash);
    if (imprint.size() < 2) fail(missingField);
    if (imprint[1].content != digest) fail(differentHash);
    return tstFields;
}

double stampedTime(const Bytes& reply, const Bytes& digest, std::uint64_t nonce, const std::string& authority) {
    const std::vector<Node> tstFields = check(reply, digest, authority);
    const Bytes expected = nonceBytes(nonce);
    const Node* found = nullptr;
    for (std::size_t i = 5; i < tstFields.size() && !found; ++i)
        if (tstFields[i].tag == 0x02) found = &tstFields[i];
    if (!found || found->content != expected) fail("The time-stamp's nonce doesn't match the request.");
    const double stamped = time(tstFields);
    CheckedReplies::shared().remember(CheckedReplies::keyOf(reply, digest, authority, rootBytesFor(authority)),
                                      stamped);
    return stamped;
}

double stampedTime(const Bytes& reply, const Bytes& digest, const std::string& authority) {
    const CheckedReplies::Key key = CheckedReplies::keyOf(reply, digest, authority, rootBytesFor(authority));
    if (const auto remembered = CheckedReplies::shared().find(key)) return *remembered;
    const double stamped = time(check(reply, digest, authority));
    CheckedReplies::shared().remember(key, stamped);
    return stamped;
}

void forgetCheckedReplies() {
    CheckedReplies::shared().forget();
    KnownCertificates::shared().forget();
}

std::string authorityName(const std::string& authority) {
    if (authority == qualifiedAuthority()) return "Sectigo";
    if (authority == freeAuthority()) return "FreeTSA";
    return URLSession::host(authority).value_or(authority);
}

} // namespace qor::CustodyTimestamp
