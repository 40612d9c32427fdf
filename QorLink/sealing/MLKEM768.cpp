/*
 * Generates ML-KEM-768 key pairs and uses them to encapsulate and decapsulate 32-byte shared
 * secrets. The helpers build up in layers: arithmetic mod q, the number-theoretic transform, bit
 * packing, and samplers that expand seeds into the matrix and the noise. On these stand key
 * generation, encryption and decryption of a 32-byte message, which the public methods wrap with
 * hashing. Encryption is deterministic in its message and randomness, and decapsulation relies on
 * that to rebuild a ciphertext and compare it with the one received.
 */
#include "QorLink/sealing/MLKEM768.h"

#include <algorithm>
#include <cstring>

#include <openssl/crypto.h>

#include "QorLink/sealing/ConstantTime.h"
#include "QorLink/sealing/Sha3.h"

namespace qor {
namespace {

constexpr int n = 256;
constexpr std::uint32_t q = 3329;
constexpr int k = 3;
constexpr int eta1 = 2;
constexpr int eta2 = 2;
constexpr int du = 10;
constexpr int dv = 4;
constexpr std::size_t polyBytes = 384; // 256 coefficients of 12 bits

using Poly = std::array<std::uint16_t, n>;
using PolyVec = std::array<Poly, k>;
using Bytes = MLKEM768::Bytes;
using ByteSpan = MLKEM768::ByteSpan;

constexpr std::uint32_t powMod(std::uint32_t base, std::uint32_t exponent) {
    // A plain loop is enough: the tables are built at compile time and no exponent exceeds 255.
    // With base 17 and a result below q, the product stays far inside 32 bits.
    std::uint32_t result = 1;
    for (std::uint32_t i = 0; i < exponent; ++i) result = result * base % q;
    return result;
}

constexpr std::uint32_t bitReverse7(std::uint32_t value) {
    // Mirrors the low seven bits: 1 becomes 64, and 6 (0000110) becomes 48 (0110000).
    std::uint32_t result = 0;
    for (int i = 0; i < 7; ++i) result |= ((value >> i) & 1) << (6 - i);
    return result;
}

// zeta^BitRev7(i) for the transform, zeta^(2 BitRev7(i) + 1) for the base-case products; zeta = 17.
constexpr std::array<std::uint16_t, 128> makeZetas(bool forProducts) {
    std::array<std::uint16_t, 128> table{};
    for (std::uint32_t i = 0; i < 128; ++i) {
        // Index 1 gives exponent 64 in the first table and 129 in the second, where 17^129 is -17,
        // stored as 3312, because 17^128 is -1 mod q.
        const std::uint32_t exponent = forProducts ? 2 * bitReverse7(i) + 1 : bitReverse7(i);
        table[i] = static_cast<std::uint16_t>(powMod(17, exponent));
    }
    return table;
}
constexpr auto zetas = makeZetas(false);
constexpr auto gammas = makeZetas(true);

// Every reduction takes the same time for every value: no division and no branch on the value.
// Subtracts q from a value below 2q when it is at least q.
inline std::uint16_t subtractQ(std::uint32_t value) {
    // A value below q wraps around and sets the top bit, so the mask adds q back: 5 stays 5, while
    // 3330 becomes 1. A value of 2q or more would come out unreduced.
    const std::uint32_t less = value - q;
    const std::uint32_t mask = 0u - (less >> 31); // all ones when value < q
    return static_cast<std::uint16_t>(less + (mask & q));
}
// Barrett reduction of a value below 2^24 (a product of two reduced coefficients): floor(2^36 / q).
inline std::uint16_t reduce(std::uint32_t value) {
    // The constant is rounded down, so the quotient can be one too small; subtractQ settles that.
    // For 3329 the quotient is 0, the remainder 3329 and the result 0. The product needs 64 bits.
    const std::uint32_t quotient = static_cast<std::uint32_t>((std::uint64_t{value} * 20642678) >> 36);
    return subtractQ(value - quotient * q);
}
inline std::uint16_t add(std::uint16_t a, std::uint16_t b) { return subtractQ(std::uint32_t{a} + b); }
// Adding q before taking b away keeps the difference from going below zero: 1 - 2 becomes 3328.
inline std::uint16_t subtract(std::uint16_t a, std::uint16_t b) { return subtractQ(std::uint32_t{a} + q - b); }
inline std::uint16_t multiply(std::uint16_t a, std::uint16_t b) { return reduce(std::uint32_t{a} * b); }

void ntt(Poly& f) {
    // Works in place through seven layers, with zetas 1 to 127 taken in order. It stops at 128
    // pairs rather than single values, because q has 256th roots of unity but no 512th ones;
    // products therefore need multiplyAccumulate.
    int i = 1;
    for (int length = 128; length >= 2; length /= 2) {
        for (int start = 0; start < n; start += 2 * length) {
            const std::uint16_t zeta = zetas[i++];
            for (int j = start; j < start + length; ++j) {
                const std::uint16_t t = multiply(zeta, f[j + length]);
                f[j + length] = subtract(f[j], t);
                f[j] = add(f[j], t);
            }
        }
    }
}

void inverseNtt(Poly& f) {
    // Undoes the layers of ntt in reverse order, so the zetas are read from 127 down to 1.
    int i = 127;
    for (int length = 2; length <= 128; length *= 2) {
        for (int start = 0; start < n; start += 2 * length) {
            const std::uint16_t zeta = zetas[i--];
            for (int j = start; j < start + length; ++j) {
                const std::uint16_t t = f[j];
                f[j] = add(t, f[j + length]);
                // Taking the difference as upper less lower flips its sign, which lets one table
                // serve both directions: the zeta read here is the negated inverse of the one ntt
                // used on this block. t holds the old f[j], already overwritten by now.
                f[j + length] = multiply(zeta, subtract(f[j + length], t));
            }
        }
    }
    // Each of the seven layers doubles the values, so a factor of 128 is divided out at the end:
    // 128 * 3303 = 422784 = 127 * 3329 + 1.
    for (auto& coefficient : f) coefficient = multiply(coefficient, 3303); // 128^-1 mod q
}

// f ∘ g added onto h.
void multiplyAccumulate(Poly& h, const Poly& f, const Poly& g) {
    // Both inputs must be in the transform's domain, where each pair is a polynomial a0 + a1 X
    // modulo X^2 - gammas[i]; that is why a1 * b1 returns to c0 multiplied by gamma. h must start
    // at zero or at a term of the sum.
    for (int i = 0; i < 128; ++i) {
        const std::uint16_t a0 = f[2 * i], a1 = f[2 * i + 1];
        const std::uint16_t b0 = g[2 * i], b1 = g[2 * i + 1];
        const std::uint16_t c0 = add(multiply(a0, b0), multiply(multiply(a1, b1), gammas[i]));
        const std::uint16_t c1 = add(multiply(a0, b1), multiply(a1, b0));
        h[2 * i] = add(h[2 * i], c0);
        h[2 * i + 1] = add(h[2 * i + 1], c1);
    }
}

void addInto(Poly& h, const Poly& f) {
    for (int i = 0; i < n; ++i) h[i] = add(h[i], f[i]);
}

// Coefficients of d bits each, least significant bit first.
void byteEncode(const Poly& f, int d, std::uint8_t* out) {
    // Writes 32 * d bytes with no bits left over. Coefficients must be below 2^d, or their high
    // bits would run into the next one. With d = 12, 0x123 and 0x456 become the bytes 23 61 45.
    std::uint32_t buffer = 0;
    int bits = 0;
    for (int i = 0; i < n; ++i) {
        buffer |= std::uint32_t{f[i]} << bits;
        bits += d;
        while (bits >= 8) {
            *out++ = static_cast<std::uint8_t>(buffer);
            buffer >>= 8;
            bits -= 8;
        }
    }
}

// Reads 32 * d bytes, the reverse of byteEncode. Values of 12 bits are also reduced, so 3329 to
// 4095 fold onto 0 to 766; isValidEncapsulationKey depends on this to detect them.
Poly byteDecode(const std::uint8_t* in, int d) {
    Poly f{};
    std::uint32_t buffer = 0;
    int bits = 0;
    const std::uint32_t mask = (1u << d) - 1;
    for (int i = 0; i < n; ++i) {
        while (bits < d) {
            buffer |= std::uint32_t{*in++} << bits;
            bits += 8;
        }
        const std::uint32_t value = buffer & mask;
        f[i] = static_cast<std::uint16_t>(d == 12 ? value % q : value);
        buffer >>= d;
        bits -= d;
    }
    return f;
}

// Scales x from q steps to 2^d steps with rounding, and the mask wraps the top end to 0. With d =
// 1, 833 to 2496 give 1; 2497 rounds to 2 and is masked to 0.
inline std::uint16_t compress(std::uint16_t x, int d) {
    return static_cast<std::uint16_t>((((std::uint32_t{x} << d) + q / 2) / q) & ((1u << d) - 1));
}
// Gives y * q / 2^d rounded to a whole number, so a message bit of 1 becomes 1665, about half of
// q.
inline std::uint16_t decompress(std::uint16_t y, int d) {
    return static_cast<std::uint16_t>((std::uint32_t{y} * q + (1u << (d - 1))) >> d);
}

// Rejection sampling from SHAKE128(rho || j || i). OpenSSL 3.0 reads an XOF once, so an unlucky seed
// is read again at twice the length; the stream's prefix stays the same. rho is public.
Poly sampleNtt(ByteSpan rho, std::uint8_t j, std::uint8_t i) {
    std::array<std::uint8_t, 34> input{};
    std::copy(rho.begin(), rho.end(), input.begin());
    // rho fills the first 32 bytes and must be exactly that long; the two indices give each matrix
    // entry its own stream.
    input[32] = j;
    input[33] = i;
    // 504 bytes hold 336 candidates for 256 places, and about 81 in 100 candidates are below q. A
    // retry counts from zero again, so it ends with the coefficients one longer read would have
    // given.
    for (std::size_t length = 3 * 168;; length *= 2) {
        const Bytes stream = sha3::shake128(input, length);
        Poly a{};
        int count = 0;
        for (std::size_t offset = 0; offset + 3 <= stream.size() && count < n; offset += 3) {
            // Three bytes carry two 12-bit candidates: 01 23 45 gives 0x301 (769) and 0x452
            // (1106), both accepted.
            const std::uint16_t d1 = static_cast<std::uint16_t>(stream[offset] | ((stream[offset + 1] & 0x0F) << 8));
            const std::uint16_t d2 = static_cast<std::uint16_t>((stream[offset + 1] >> 4) | (stream[offset + 2] << 4));
            if (d1 < q) a[count++] = d1;
            // d1 may just have filled the last place, so the count is checked again.
            if (d2 < q && count < n) a[count++] = d2;
        }
        if (count == n) return a;
    }
}

using Matrix = std::array<PolyVec, k>;

Matrix sampleMatrix(ByteSpan rho) {
    // The column is hashed before the row. Key generation and encryption both come through here,
    // so they derive the same matrix from rho.
    Matrix a{};
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            a[i][j] = sampleNtt(rho, static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(i));
    return a;
}

// SamplePolyCBD with eta = 2 over PRF(s, b) = SHAKE256(s || b, 128): each coefficient is the sum
// of two bits less the sum of the next two.
Poly sampleNoise(ByteSpan seed, std::uint8_t b) {
    // The bit arithmetic below fits eta = 2 only, so changing either constant stops the build.
    static_assert(eta1 == 2 && eta2 == 2);
    const std::uint8_t counter[1] = {b};
    Bytes bytes = sha3::shake256(seed, counter, 128);
    Poly f{};
    for (int i = 0; i < n / 8; ++i) {
        const std::uint32_t t = std::uint32_t{bytes[4 * i]} | (std::uint32_t{bytes[4 * i + 1]} << 8) |
                                (std::uint32_t{bytes[4 * i + 2]} << 16) | (std::uint32_t{bytes[4 * i + 3]} << 24);
        // Adds neighbouring bits in parallel, leaving a sum of 0 to 2 in each 2-bit field. The low
        // bits 0111 become 0110, so x = 2, y = 1 and the coefficient is 1; x = 0 with y = 2 gives
        // -2, stored as 3327.
        const std::uint32_t pairs = (t & 0x55555555) + ((t >> 1) & 0x55555555);
        for (int j = 0; j < 8; ++j) {
            const std::uint32_t x = (pairs >> (4 * j)) & 3;
            const std::uint32_t y = (pairs >> (4 * j + 2)) & 3;
            f[8 * i + j] = subtractQ(x + q - y);
        }
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return f;
}

void cleanse(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

struct PkeKeys {
    Bytes encryptionKey; // 1184 bytes: t-hat, then rho
    Bytes decryptionKey; // 1152 bytes: s-hat
};

PkeKeys pkeKeyGen(ByteSpan d) {
    // k is hashed along with d, so one seed used with another module rank would give unrelated
    // keys.
    const std::uint8_t kByte[1] = {k};
    Bytes rhoSigma = sha3::sha3_512(d, kByte);
    // rho and sigma are views into rhoSigma, so it can be wiped only after rho has been copied
    // out.
    const ByteSpan rho(rhoSigma.data(), 32);
    const ByteSpan sigma(rhoSigma.data() + 32, 32);
    const Matrix a = sampleMatrix(rho);
    // The counter runs on from s (0 to 2) to e (3 to 5), so no two noise polynomials come from the
    // same stream.
    std::uint8_t counter = 0;
    PolyVec s{}, e{};
    for (auto& poly : s) poly = sampleNoise(sigma, counter++);
    for (auto& poly : e) poly = sampleNoise(sigma, counter++);
    for (auto& poly : s) ntt(poly);
    for (auto& poly : e) ntt(poly);
    PkeKeys keys{Bytes(MLKEM768::encapsulationKeySize), Bytes(k * polyBytes)};
    for (int i = 0; i < k; ++i) {
        // t starts as the error and gathers the products of row i, giving A s + e. Both keys store
        // transformed values, so no inverse is needed.
        Poly t = e[i];
        for (int j = 0; j < k; ++j) multiplyAccumulate(t, a[i][j], s[j]);
        byteEncode(t, 12, keys.encryptionKey.data() + i * polyBytes);
        byteEncode(s[i], 12, keys.decryptionKey.data() + i * polyBytes);
    }
    std::copy(rho.begin(), rho.end(), keys.encryptionKey.begin() + k * polyBytes);
    cleanse(s.data(), sizeof(s));
    cleanse(e.data(), sizeof(e));
    cleanse(rhoSigma.data(), rhoSigma.size());
    return keys;
}

Bytes pkeEncrypt(ByteSpan encryptionKey, ByteSpan message, ByteSpan randomness) {
    PolyVec tHat{};
    for (int i = 0; i < k; ++i) tHat[i] = byteDecode(encryptionKey.data() + i * polyBytes, 12);
    const Matrix a = sampleMatrix(encryptionKey.subspan(k * polyBytes, 32));
    // y takes counters 0 to 2, e1 takes 3 to 5 and e2 takes 6. Only y is transformed, because the
    // errors are added after the inverse.
    std::uint8_t counter = 0;
    PolyVec y{}, e1{};
    for (auto& poly : y) poly = sampleNoise(randomness, counter++);
    for (auto& poly : e1) poly = sampleNoise(randomness, counter++);
    const Poly e2 = sampleNoise(randomness, counter);
    for (auto& poly : y) ntt(poly);

    Bytes ciphertext(MLKEM768::ciphertextSize);
    for (int i = 0; i < k; ++i) {
        Poly u{};
        // The indices are swapped against pkeKeyGen: this is the transposed matrix, without which
        // the large terms would not cancel in pkeDecrypt.
        for (int j = 0; j < k; ++j) multiplyAccumulate(u, a[j][i], y[j]);
        inverseNtt(u);
        addInto(u, e1[i]);
        for (auto& coefficient : u) coefficient = compress(coefficient, du);
        byteEncode(u, du, ciphertext.data() + i * 32 * du);
    }
    Poly v{};
    for (int j = 0; j < k; ++j) multiplyAccumulate(v, tHat[j], y[j]);
    inverseNtt(v);
    addInto(v, e2);
    const Poly mu = byteDecode(message.data(), 1);
    for (int i = 0; i < n; ++i) v[i] = compress(add(v[i], decompress(mu[i], 1)), dv);
    // u takes 3 * 320 = 960 bytes and v the last 128, together the 1088 of a ciphertext.
    byteEncode(v, dv, ciphertext.data() + k * 32 * du);
    cleanse(y.data(), sizeof(y));
    cleanse(e1.data(), sizeof(e1));
    return ciphertext;
}

std::array<std::uint8_t, 32> pkeDecrypt(ByteSpan decryptionKey, ByteSpan ciphertext) {
    Poly w{};
    for (int i = 0; i < k; ++i) {
        Poly u = byteDecode(ciphertext.data() + i * 32 * du, du);
        for (auto& coefficient : u) coefficient = decompress(coefficient, du);
        ntt(u);
        const Poly sHat = byteDecode(decryptionKey.data() + i * polyBytes, 12);
        multiplyAccumulate(w, sHat, u);
    }
    inverseNtt(w);
    Poly v = byteDecode(ciphertext.data() + k * 32 * du, dv);
    // v less s * u leaves 0 or 1665 plus small noise, and rounding to one bit removes the noise:
    // 1700 gives 1, and 3300, close to q, gives 0.
    for (int i = 0; i < n; ++i) v[i] = compress(subtract(decompress(v[i], dv), w[i]), 1);
    std::array<std::uint8_t, 32> message{};
    byteEncode(v, 1, message.data());
    cleanse(w.data(), sizeof(w));
    cleanse(v.data(), sizeof(v));
    return message;
}

} // namespace

MLKEM768::KeyPair MLKEM768::generateKeyPair(ByteSpan seed) {
    // The seed must hold at least 64 bytes, since both views are taken without a size check.
    const ByteSpan d = seed.first(32);
    const ByteSpan z = seed.subspan(32, 32);
    PkeKeys pke = pkeKeyGen(d);
    KeyPair pair;
    pair.encapsulationKey = pke.encryptionKey;
    pair.decapsulationKey = std::move(pke.decryptionKey);
    const Bytes hash = sha3::sha3_256(pair.encapsulationKey);
    // The order is s-hat, public key, its hash, z: 1152 + 1184 + 32 + 32 = 2400 bytes. decapsulate
    // cuts the key at these same offsets.
    pair.decapsulationKey.insert(pair.decapsulationKey.end(), pair.encapsulationKey.begin(),
                                 pair.encapsulationKey.end());
    pair.decapsulationKey.insert(pair.decapsulationKey.end(), hash.begin(), hash.end());
    pair.decapsulationKey.insert(pair.decapsulationKey.end(), z.begin(), z.end());
    return pair;
}

bool MLKEM768::isValidEncapsulationKey(ByteSpan encapsulationKey) {
    if (encapsulationKey.size() != encapsulationKeySize) return false;
    std::array<std::uint8_t, polyBytes> again{};
    for (int i = 0; i < k; ++i) {
        const std::uint8_t* encoded = encapsulationKey.data() + i * polyBytes;
        // A coefficient of q or more does not survive the round trip: 3329 decodes to 0 and is
        // written back as 0. The last 32 bytes, rho, may hold any value.
        byteEncode(byteDecode(encoded, 12), 12, again.data());
        if (!std::equal(again.begin(), again.end(), encoded)) return false;
    }
    return true;
}

std::optional<MLKEM768::Encapsulation> MLKEM768::encapsulate(ByteSpan encapsulationKey, ByteSpan message) {
    if (message.size() != messageSize || !isValidEncapsulationKey(encapsulationKey)) return std::nullopt;
    // Hashing the message with the key's hash ties the result to this recipient. The first 32
    // bytes become the shared secret, the last 32 the encryption's randomness.
    Bytes keyAndRandomness = sha3::sha3_512(message, sha3::sha3_256(encapsulationKey));
    Encapsulation result;
    std::copy_n(keyAndRandomness.begin(), sharedSecretSize, result.sharedSecret.begin());
    result.ciphertext = pkeEncrypt(encapsulationKey, message, ByteSpan(keyAndRandomness).subspan(32, 32));
    cleanse(keyAndRandomness.data(), keyAndRandomness.size());
    return result;
}

std::optional<std::array<std::uint8_t, MLKEM768::sharedSecretSize>> MLKEM768::decapsulate(ByteSpan decapsulationKey,
                                                                                          ByteSpan ciphertext) {
    if (decapsulationKey.size() != decapsulationKeySize || ciphertext.size() != ciphertextSize) return std::nullopt;
    const ByteSpan decryptionKey = decapsulationKey.first(k * polyBytes);
    const ByteSpan encryptionKey = decapsulationKey.subspan(k * polyBytes, encapsulationKeySize);
    const ByteSpan hash = decapsulationKey.subspan(k * polyBytes + encapsulationKeySize, 32);
    const ByteSpan z = decapsulationKey.subspan(k * polyBytes + encapsulationKeySize + 32, 32);
    if (sha3::sha3_256(encryptionKey) != Bytes(hash.begin(), hash.end())) return std::nullopt;

    std::array<std::uint8_t, 32> message = pkeDecrypt(decryptionKey, ciphertext);
    Bytes keyAndRandomness = sha3::sha3_512(message, hash);
    // Computed whether or not it is needed, so the work does not depend on the outcome. It is
    // derived from z and the ciphertext, so the same altered ciphertext gives the same secret each
    // time.
    const Bytes rejection = sha3::shake256(z, ciphertext, sharedSecretSize);
    const Bytes again = pkeEncrypt(encryptionKey, message, ByteSpan(keyAndRandomness).subspan(32, 32));

    std::array<std::uint8_t, sharedSecretSize> secret{};
    std::copy_n(keyAndRandomness.begin(), sharedSecretSize, secret.begin());
    // The mask is inverted to mark a mismatch, and the rejection secret is then selected without a
    // branch; the caller is not told which secret it received.
    const std::uint8_t differs = static_cast<std::uint8_t>(~constant_time::equalMask(again, ciphertext));
    constant_time::select(secret, rejection, differs);
    cleanse(message.data(), message.size());
    cleanse(keyAndRandomness.data(), keyAndRandomness.size());
    return secret;
}

} // namespace qor
