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

Bytes sha3_256(ByteSpan first, ByteSpan second = {});
Bytes sha3_512(ByteSpan first, ByteSpan second = {});
Bytes shake128(ByteSpan input, std::size_t length);
Bytes shake256(ByteSpan first, ByteSpan second, std::size_t length);

// One SHAKE instance fed in parts and read once at the end: OpenSSL 3.0 cannot squeeze twice.
class Shake {
public:
    enum class Strength { bits128, bits256 };
    explicit Shake(Strength strength);
    ~Shake();
    Shake(const Shake&) = delete;
    Shake& operator=(const Shake&) = delete;

    void absorb(ByteSpan bytes);
    Bytes squeeze(std::size_t length);

private:
    EVP_MD_CTX* context_;
};

} // namespace qor::sha3
