#pragma once

// This computer's Secret Service (the desktop keyring) through libsecret. Our items carry one
// schema of our own and are found by two texts, a service and an account; each holds bytes.
// Nothing here falls back to a file: without a Secret Service every call fails and says so.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor {

class SecretServiceError : public std::runtime_error {
public:
    // unavailable: no Secret Service answered on the session bus; noDefaultCollection: one answered
    // but has no default collection to keep new items in; failed: it answered with an error.
    enum class Kind { unavailable, noDefaultCollection, failed };

    SecretServiceError(Kind kind, const std::string& description) : std::runtime_error(description), kind(kind) {}

    const Kind kind;
};

namespace SecretService {

// The name of our schema, also the attribute that keeps other programs' items apart.
inline constexpr const char* schemaName = "com.tarnwicklabs.quorreldocs.Secret";

// Keeps value under service and account, replacing the item already there.
void store(const std::string& service, const std::string& account, const std::string& label,
           const std::vector<std::uint8_t>& value);

// The item's bytes, or none when there is no such item.
std::optional<std::vector<std::uint8_t>> lookup(const std::string& service, const std::string& account);

// Removes the item of that account, or every item of the service when no account is given.
// True when something was removed.
bool remove(const std::string& service, const std::optional<std::string>& account);

} // namespace SecretService

} // namespace qor
