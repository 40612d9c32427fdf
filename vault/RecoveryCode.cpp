/*
 * Converts 20 random bytes to 32 base32 characters and back, 160 bits either way, and derives a
 * key from the bytes. Both directions shift bits through a small accumulator, highest bits first.
 */
#include "vault/RecoveryCode.h"

#include "vault/VaultCrypto.h"

#include <cctype>

namespace qor {

namespace {

int valueOf(char character) {
    const auto at = RecoveryCode::alphabet.find(character);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Upper case comes first, so that "o", "i" and "l" are folded too. U is left alone and later
// refused by valueOf.
char significant(char character) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    if (upper == 'O') return '0';
    if (upper == 'I' || upper == 'L') return '1';
    return upper;
}

} // namespace

RecoveryCode RecoveryCode::generate() {
    RecoveryCode code;
    VaultCrypto::randomBytes(code.bytes.data(), code.bytes.size());
    return code;
}

std::optional<RecoveryCode> RecoveryCode::parse(std::string_view text) {
    std::string characters;
    for (char character : text) {
        if (character == ' ' || character == '-' || character == '\n' || character == '\t') continue;
        characters.push_back(significant(character));
    }
    // Exactly 32 characters fill the 20 bytes with no bits left over, which also keeps next within
    // the array.
    if (characters.size() != 32) return std::nullopt;
    RecoveryCode code;
    unsigned bits = 0;
    int waiting = 0;
    std::size_t next = 0;
    for (char character : characters) {
        const int value = valueOf(character);
        if (value < 0) return std::nullopt;
        // "7K" is 7 and 19: bits becomes 243 with 10 waiting, the byte is 243 >> 2 = 60, and the
        // low two bits stay for the next one.
        bits = (bits << 5) | static_cast<unsigned>(value);
        waiting += 5;
        if (waiting < 8) continue;
        waiting -= 8;
        code.bytes[next++] = static_cast<std::uint8_t>(bits >> waiting);
        bits &= (1u << waiting) - 1;
    }
    return code;
}

std::string RecoveryCode::text() const {
    std::string characters;
    unsigned bits = 0;
    int waiting = 0;
    for (std::uint8_t byte : bytes) {
        bits = (bits << 8) | byte;
        waiting += 8;
        // One byte can complete two characters: 3 bits left over plus 8 make 11, giving two and
        // leaving 1.
        while (waiting >= 5) {
            waiting -= 5;
            characters.push_back(alphabet[(bits >> waiting) & 31]);
        }
        bits &= (1u << waiting) - 1;
    }
    std::string grouped;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i > 0 && i % 4 == 0) grouped.push_back('-');
        grouped.push_back(characters[i]);
    }
    return grouped;
}

SymmetricKey RecoveryCode::key() const { return VaultCrypto::hkdf(bytes.data(), bytes.size(), "quorrel.recovery"); }

} // namespace qor
