#include "QorLink/sealing/Sha3.h"

#include <stdexcept>

namespace qor::sha3 {
namespace {

// Fetched once: an implicit fetch on every digest costs more than hashing the KEMs' short inputs.
const EVP_MD* algorithm(const char* name) {
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    if (md == nullptr) throw std::runtime_error(std::string("OpenSSL has no ") + name);
    return md;
}

const EVP_MD* sha3_256Algorithm() {
    static const EVP_MD* md = algorithm("SHA3-256");
    return md;
}
const EVP_MD* sha3_512Algorithm() {
    static const EVP_MD* md = algorithm("SHA3-512");
    return md;
}
const EVP_MD* shake128Algorithm() {
    static const EVP_MD* md = algorithm("SHAKE-128");
    return md;
}
const EVP_MD* shake256Algorithm() {
    static const EVP_MD* md = algorithm("SHAKE-256");
    return md;
}

class DigestContext {
public:
    explicit DigestContext(const EVP_MD* md) : context_(EVP_MD_CTX_new()) {
        if (context_ == nullptr || EVP_DigestInit_ex(context_, md, nullptr) != 1) {
            EVP_MD_CTX_free(context_);
            throw std::runtime_error("A SHA-3 digest couldn't be started.");
        }
    }
    ~DigestContext() { EVP_MD_CTX_free(context_); }
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;

    void update(ByteSpan bytes) {
        if (!bytes.empty() && EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1)
            throw std::runtime_error("A SHA-3 digest failed.");
    }
    Bytes final(std::size_t length) {
        Bytes out(length);
        if (EVP_DigestFinal_ex(context_, out.data(), nullptr) != 1) throw std::runtime_error("A SHA-3 digest failed.");
        return out;
    }
    Bytes finalXof(std::size_t length) {
        Bytes out(length);
        if (EVP_DigestFinalXOF(context_, out.data(), length) != 1) throw std::runtime_error("A SHAKE digest failed.");
        return out;
    }

private:
    EVP_MD_CTX* context_;
};

} // namespace

Bytes sha3_256(ByteSpan first, ByteSpan second) {
    DigestContext context(sha3_256Algorithm());
    context.update(first);
    context.update(second);
    return context.final(32);
}

Bytes sha3_512(ByteSpan first, ByteSpan second) {
    DigestContext context(sha3_512Algorithm());
    context.update(first);
    context.update(second);
    return context.final(64);
}

Bytes shake128(ByteSpan input, std::size_t length) {
    DigestContext context(shake128Algorithm());
    context.update(input);
    return context.finalXof(length);
}

Bytes shake256(ByteSpan first, ByteSpan second, std::size_t length) {
    DigestContext context(shake256Algorithm());
    context.update(first);
    context.update(second);
    return context.finalXof(length);
}

Shake::Shake(Strength strength) : context_(EVP_MD_CTX_new()) {
    const EVP_MD* md = strength == Strength::bits128 ? shake128Algorithm() : shake256Algorithm();
    if (context_ == nullptr || EVP_DigestInit_ex(context_, md, nullptr) != 1) {
        EVP_MD_CTX_free(context_);
        throw std::runtime_error("A SHAKE digest couldn't be started.");
    }
}

Shake::~Shake() { EVP_MD_CTX_free(context_); }

void Shake::absorb(ByteSpan bytes) {
    if (!bytes.empty() && EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("A SHAKE digest failed.");
}

Bytes Shake::squeeze(std::size_t length) {
    Bytes out(length);
    if (EVP_DigestFinalXOF(context_, out.data(), length) != 1) throw std::runtime_error("A SHAKE digest failed.");
    return out;
}

} // namespace qor::sha3
