#include "imap/IntakeIMAPError.h"

#include "imap/IntakeIMAPLink.h"
#include "imap/IntakeIMAPReader.h"
#include "imap/IntakeIMAPText.h"

#include <algorithm>
#include <set>

namespace qor {

IntakeIMAPError::IntakeIMAPError(std::optional<std::string> description, bool refusedByServer)
    : std::runtime_error(description.value_or("The mail server refused.")), errorDescription(std::move(description)),
      refused(refusedByServer) {}

IntakeIMAPError IntakeIMAPError::refusal(std::string_view line) {
    // After these codes a NO speaks of the account or the server, not of the request itself.
    static const std::set<std::string> stateCodes{
        "ALERT",        "UNAVAILABLE",          "THROTTLED",           "OVERQUOTA", "LIMIT",          "INUSE",
        "CONTACTADMIN", "AUTHENTICATIONFAILED", "AUTHORIZATIONFAILED", "EXPIRED",   "PRIVACYREQUIRED"};
    std::string message = IntakeIMAPResponse::message(line);
    if (message.empty()) message = std::string(line);
    std::string code;
    if (message.starts_with('[')) {
        const std::size_t end = std::min(message.find_first_of("] "), message.size());
        code = IntakeIMAPText::upper(message.substr(1, end - 1));
    }
    if (message.empty()) message = "The mail server refused.";
    const std::optional<std::string> status = IntakeIMAPResponse::status(line);
    const bool refusedByServer = IntakeIMAPResponse::tag(line) != "*" && status == "NO" && !stateCodes.contains(code);
    return IntakeIMAPError(message, refusedByServer);
}

IntakeIMAPError IntakeIMAPError::network(const IntakeNetworkError& error) {
    switch (error.kind) {
    case IntakeNetworkError::Kind::plainText:
        return IntakeIMAPError("The mail server wants STARTTLS.");
    case IntakeNetworkError::Kind::tls:
        return IntakeIMAPError(
            "The mail server's security certificate isn't valid, so your password wasn't sent. Check the server name.");
    case IntakeNetworkError::Kind::otherUser:
        return IntakeIMAPError(
            "The mail server on this computer belongs to another user, so your password wasn't sent. "
            "Check the port.");
    case IntakeNetworkError::Kind::broken:
        return IntakeIMAPError("The connection to the mail server broke off. Try again in a few minutes.");
    case IntakeNetworkError::Kind::name:
        return IntakeIMAPError("No mail server has that name. Check its spelling.");
    case IntakeNetworkError::Kind::reach:
        break;
    }
    return IntakeIMAPError(
        "Couldn't reach the mail server. Check the server name and port, and that this computer is online.");
}

} // namespace qor
