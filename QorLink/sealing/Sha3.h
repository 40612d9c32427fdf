#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <openssl/evp.h>

// The SHA-3 functions the KEMs are built from, over OpenSSL's Keccak.
namespace qor::sha3 {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// One digest fed in parts and read once at the end: OpenSSL 3.0 cannot squeeze an XOF twice.
class Digest {
public:
    enum class Algorithm { sha3_256, sha3_512, shake128, shake256 };
    explicit Digest(Algorithm algorithm);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void absorb(ByteSpan bytes);
    // The fixed-length digests give their own length whatever is asked; XOFs give length bytes.
    Bytes finish(std::size_t length);

private:
    EVP_MD_CTX* context_;
    bool extendable_;
};

Bytes sha3_256(ByteSpan first, ByteSpan second = {});
Bytes sha3_512(ByteSpan first, ByteSpan second = {});
Bytes shake128(ByteSpan input, std::size_t length);
Bytes shake256(ByteSpan first, ByteSpan second, std::size_t length);

} // namespace qor::sha3
