#pragma once

#include <services/UserFacingError.h>

#include <stdexcept>
#include <string>

namespace qor {

// The failures of the vault file, the password key and this computer's record of the library's
// last change; the description is what the person reads.
class VaultError : public std::runtime_error, public UserFacingError {
public:
    enum class Kind { failed, wrongPassword, wrongRecoveryKey, passwordTooShort };

    static VaultError failed(const std::string& text) { return VaultError(Kind::failed, text); }
    static VaultError wrongPassword() { return VaultError(Kind::wrongPassword, "That password isn't right."); }
    static VaultError wrongRecoveryKey() {
        return VaultError(Kind::wrongRecoveryKey, "That recovery key isn't right.");
    }
    // Always 12, also when the floor of 8 was what failed.
    static VaultError passwordTooShort() { return VaultError(Kind::passwordTooShort, "Use at least 12 characters."); }

    std::optional<std::string> userDescription() const override { return what(); }
    bool operator==(const VaultError& other) const { return kind == other.kind && std::string(what()) == other.what(); }

    const Kind kind;

private:
    VaultError(Kind kind, const std::string& text) : std::runtime_error(text), kind(kind) {}
};

} // namespace qor
