#pragma once

#include <stdexcept>
#include <string>

namespace qor {

// A failure of the sealing cryptography: a key or an encapsulation that is not valid, sealed bytes
// that don't authenticate, or the cryptographic library itself failing.
class CryptoError : public std::runtime_error {
public:
    enum class Kind { invalidKey, invalidParameter, authenticationFailure, failed };

    static CryptoError invalidKey() { return CryptoError(Kind::invalidKey, "The key is not a valid key."); }
    static CryptoError invalidParameter(const std::string& what) { return CryptoError(Kind::invalidParameter, what); }
    static CryptoError authenticationFailure() {
        return CryptoError(Kind::authenticationFailure, "The sealed bytes didn't authenticate.");
    }
    static CryptoError failed(const std::string& what) { return CryptoError(Kind::failed, what); }

    bool operator==(const CryptoError& other) const { return kind == other.kind; }

    const Kind kind;

private:
    CryptoError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
};

} // namespace qor
