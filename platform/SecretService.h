#pragma once

// This computer's Secret Service (the desktop keyring) through libsecret. Our items carry one
// schema of our own and are found by two texts, a service and an account; each holds bytes.
// Nothing here falls back to a file: without a Secret Service every call fails and says so.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class SecretServiceError : public std::runtime_error {
public:
    // unavailable: no Secret Service answered on the session bus; noDefaultCollection: one answered
    // but has no default collection to keep new items in; unanswered: the call passed its deadline
    // (a prompt that never appeared or that nobody answered), and was dismissed; cancelled: the
    // caller stopped it; failed: it answered with an error.
    enum class Kind { unavailable, noDefaultCollection, unanswered, cancelled, failed };

    SecretServiceError(Kind kind, const std::string& description) : std::runtime_error(description), kind(kind) {}

    const Kind kind;
};

namespace SecretService {

// The name of our schema, also the attribute that keeps other programs' items apart.
inline constexpr const char* schemaName = "com.tarnwicklabs.quorreldocs.Secret";

// Every call ends by this deadline: the keyring may ask for a prompt that never appears, and a call
// waiting on it would never return. Its prompt is dismissed then. Tests shorten it.
inline constexpr std::chrono::milliseconds defaultDeadline{60'000};
void setDeadline(std::chrono::milliseconds deadline);
std::chrono::milliseconds deadline();

// Each call also ends, with its prompt dismissed, once stop is requested.

// The application's quit. Once it is requested, every call, the waiting ones included, is cancelled
// as a stop cancels it quitGrace after the later of the request and its own start, and once one
// was, the calls after it fail at once: a keyring that answers still keeps what it is given up to
// the end, and one that doesn't holds the quit up for a few seconds, not a deadline per call.
// Set by the application once; tests set their own.
inline constexpr std::chrono::milliseconds quitGrace{2'000};
void setQuitStop(std::stop_token quit);

// Keeps value under service and account, replacing the item already there.
void store(const std::string& service, const std::string& account, const std::string& label,
           const std::vector<std::uint8_t>& value, std::stop_token stop = {});

// The item's bytes, or none when there is no such item.
std::optional<std::vector<std::uint8_t>> lookup(const std::string& service, const std::string& account,
                                                std::stop_token stop = {});

// Removes the item of that account, or every item of the service when no account is given.
// True when something was removed.
bool remove(const std::string& service, const std::optional<std::string>& account, std::stop_token stop = {});

} // namespace SecretService

} // namespace qor
