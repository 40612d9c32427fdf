/*
 * Computes SHA3-256, SHA3-512, SHAKE-128 and SHAKE-256 through OpenSSL's EVP interface. A Digest
 * owns one EVP context: the constructor starts it, absorb feeds it as often as needed, and finish
 * reads the result, after which the object is spent. The free functions run that sequence over one
 * or two inputs, hashed as if they were joined. A failing OpenSSL call becomes a
 * std::runtime_error.
 */
#include "QorLink/sealing/Sha3.h"

#include <stdexcept>
#include <string>

namespace qor::sha3 {
namespace {

// Fetched once: an implicit fetch on every digest costs more than hashing the KEMs' short inputs.
const EVP_MD* fetched(const char* name) {
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    if (md == nullptr) throw std::runtime_error(std::string("OpenSSL has no ") + name);
    return md;
}

// The first call fetches all four, so a missing SHAKE-128 makes even a SHA3-256 digest throw. A
// static whose fetch throws stays unset and is tried again on the next call.
const EVP_MD* algorithm(Digest::Algorithm which) {
    static const EVP_MD* const sha3_256 = fetched("SHA3-256");
    static const EVP_MD* const sha3_512 = fetched("SHA3-512");
    static const EVP_MD* const shake128 = fetched("SHAKE-128");
    static const EVP_MD* const shake256 = fetched("SHAKE-256");
    switch (which) {
    case Digest::Algorithm::sha3_256:
        return sha3_256;
    case Digest::Algorithm::sha3_512:
        return sha3_512;
    case Digest::Algorithm::shake128:
        return shake128;
    case Digest::Algorithm::shake256:
        return shake256;
    }
    return sha3_256;
}

Bytes digest(Digest::Algorithm which, ByteSpan first, ByteSpan second, std::size_t length) {
    Digest digest(which);
    digest.absorb(first);
    digest.absorb(second);
    return digest.finish(length);
}

} // namespace

Digest::Digest(Algorithm which)
    : context_(EVP_MD_CTX_new()), extendable_(which == Algorithm::shake128 || which == Algorithm::shake256) {
    if (context_ == nullptr || EVP_DigestInit_ex(context_, algorithm(which), nullptr) != 1) {
        // The destructor doesn't run for a constructor that throws, so the context is freed here;
        // freeing null does nothing.
        EVP_MD_CTX_free(context_);
        throw std::runtime_error("A SHA-3 digest couldn't be started.");
    }
}

Digest::~Digest() { EVP_MD_CTX_free(context_); }

void Digest::absorb(ByteSpan bytes) {
    // An empty span may hold a null pointer, and it adds nothing to the digest anyway.
    if (!bytes.empty() && EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("A SHA-3 digest failed.");
}

Bytes Digest::finish(std::size_t length) {
    // EVP_DigestFinal_ex writes the full 32 or 64 bytes whatever was asked, so the buffer must
    // have that size.
    if (!extendable_) length = static_cast<std::size_t>(EVP_MD_CTX_get_size(context_));
    Bytes out(length);
    const int done = extendable_ ? EVP_DigestFinalXOF(context_, out.data(), length)
                                 : EVP_DigestFinal_ex(context_, out.data(), nullptr);
    if (done != 1) throw std::runtime_error("A SHA-3 digest failed.");
    return out;
}

Bytes sha3_256(ByteSpan first, ByteSpan second) { return digest(Digest::Algorithm::sha3_256, first, second, 32); }
Bytes sha3_512(ByteSpan first, ByteSpan second) { return digest(Digest::Algorithm::sha3_512, first, second, 64); }
Bytes shake128(ByteSpan input, std::size_t length) { return digest(Digest::Algorithm::shake128, input, {}, length); }
Bytes shake256(ByteSpan first, ByteSpan second, std::size_t length) {
    return digest(Digest::Algorithm::shake256, first, second, length);
}

} // namespace qor::sha3
