#pragma once

// The recovery key a person saves at set-up: 20 random bytes, shown and typed as 32 Crockford
// base32 characters in eight groups of four ("7K2M-…"), with no check character.

#include "vault/SymmetricKey.h"

#include <string.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

struct RecoveryCode {
    std::array<std::uint8_t, 20> bytes{};
    // Overwritten as it goes, like every key: a parsed code lives on a worker's stack.
    ~RecoveryCode() { explicit_bzero(bytes.data(), bytes.size()); }

    static constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

    static RecoveryCode generate();
    // Forgiving of how it was typed: letter case, spaces, hyphens, line feeds and tabs, and O, I
    // and L for 0, 1 and 1. None when the text is not a code.
    static std::optional<RecoveryCode> parse(std::string_view text);

    // 39 characters: eight groups of four joined by "-".
    std::string text() const;
    // HKDF-SHA256 over the 20 bytes, info "quorrel.recovery".
    SymmetricKey key() const;

    bool operator==(const RecoveryCode&) const = default;
};

} // namespace qor
