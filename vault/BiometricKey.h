#pragma once

// The copy of the root key that a fingerprint would release. This platform has no fingerprint
// unlock, so nothing is ever kept: every call answers as the unavailable case does, and the root
// key never reaches the Secret Service.

#include "vault/SymmetricKey.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace qor {

struct BiometricKey {
    // unavailable carries the text shown; cancelled (the prompt was dismissed) has none.
    class Failure : public std::runtime_error {
    public:
        enum class Kind { unavailable, cancelled };
        static Failure unavailable(const std::string& text) { return Failure(Kind::unavailable, text); }
        std::optional<std::string> description() const {
            return kind == Kind::unavailable ? std::optional<std::string>(what()) : std::nullopt;
        }
        bool operator==(const Failure& other) const { return description() == other.description(); }
        const Kind kind;

    private:
        Failure(Kind kind, const std::string& text) : std::runtime_error(text), kind(kind) {}
    };

    static bool isAvailable() { return false; }
    // Always fails with unavailable: no key is kept.
    static void store(const SymmetricKey& rootKey, const std::string& vaultID);
    static bool isStored(const std::string&) { return false; }
    // Always fails with unavailable, as when the kept key is gone.
    static SymmetricKey read(const std::string& vaultID, const std::string& reason);
};

} // namespace qor
