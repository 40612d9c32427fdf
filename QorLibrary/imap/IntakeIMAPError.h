#pragma once

// The error in which the IMAP client reports every failure to the mail intake pages: a sentence
// for the person, and whether the server refused the request itself (a tagged NO that is no
// account or server condition), which lets a fetch set one message aside instead of failing.

#include <services/UserFacingError.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qor {

class IntakeNetworkError;

class IntakeIMAPError : public std::runtime_error, public UserFacingError {
public:
    explicit IntakeIMAPError(std::optional<std::string> description, bool refused = false);
    std::optional<std::string> userDescription() const override { return errorDescription; }

    bool operator==(const IntakeIMAPError& other) const {
        return errorDescription == other.errorDescription && refused == other.refused;
    }

    // The error for a server's negative answer (a completion other than OK, a BYE, anything
    // else where a continuation was due); line may be empty.
    static IntakeIMAPError refusal(std::string_view line);
    // The server refused to open the mailbox's folder: gone, unless it said the account may not.
    static IntakeIMAPError folderRefused(const std::string& folder, const IntakeIMAPError& refusal);
    // The sentence for a failure of the transport.
    static IntakeIMAPError network(const IntakeNetworkError& error);

    std::optional<std::string> errorDescription;
    bool refused = false;
};

// Stopping a running check: the session's waits end with this as soon as they notice.
class IntakeIMAPCancelled : public std::runtime_error {
public:
    IntakeIMAPCancelled() : std::runtime_error("The mail check was stopped.") {}
};

} // namespace qor
