#pragma once

// The key that libraries made before the vault file kept in the keyring (service "library",
// account "database-key"). This app never writes one on this platform, so reading it finds
// nothing; it is still asked, so that a library carried over from elsewhere is told apart.

#include <services/UserFacingError.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor {

// The error of VaultKey and MailPassword; its description is what the person reads.
// keyringMissing: the keyring can't take a secret at all (none runs, or it has no default
// keyring), and the description says what to do about it.
class VaultKeyError : public std::runtime_error, public UserFacingError {
public:
    enum class Kind { failed, keyringMissing };

    explicit VaultKeyError(const std::string& description, Kind failure = Kind::failed)
        : std::runtime_error(description), kind(failure) {}
    std::string errorDescription() const { return what(); }
    std::optional<std::string> userDescription() const override { return what(); }

    Kind kind;
};

struct VaultKey {
    static constexpr const char* service = "library";
    static constexpr const char* account = "database-key";

    static std::vector<std::uint8_t> load();
    static void remove() noexcept;
};

} // namespace qor
