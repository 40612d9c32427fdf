/*
 * Turns server answers, folder refusals and transport failures into sentences for a person,
 * together with the refused flag. The flag steers the callers: examine rewords a refused EXAMINE
 * through folderRefused, and fetch sets a refused message aside, while both pass other errors on.
 * refusal leaves a leading response code in its text, which folderRefused and the sign-in rely on.
 */
#include "imap/IntakeIMAPError.h"

#include "imap/IntakeIMAPLink.h"
#include "imap/IntakeIMAPReader.h"
#include "imap/IntakeIMAPText.h"

#include <base/Regex.h>

#include <algorithm>
#include <set>

namespace qor {

// The base class is built first, so it copies the text before the description is moved into its
// member.
IntakeIMAPError::IntakeIMAPError(std::optional<std::string> description, bool refusedByServer)
    : std::runtime_error(description.value_or("The mail server refused.")), errorDescription(std::move(description)),
      refused(refusedByServer) {}

IntakeIMAPError IntakeIMAPError::refusal(std::string_view line) {
    // After these codes a NO speaks of the account or the server, not of the request itself.
    static const std::set<std::string> stateCodes{
        "ALERT",        "UNAVAILABLE",          "THROTTLED",           "OVERQUOTA", "LIMIT",          "INUSE",
        "CONTACTADMIN", "AUTHENTICATIONFAILED", "AUTHORIZATIONFAILED", "EXPIRED",   "PRIVACYREQUIRED"};
    std::string message = IntakeIMAPResponse::message(line);
    // A line without a message of its own is shown whole; the general sentence further down is
    // left for an empty line.
    if (message.empty()) message = std::string(line);
    std::string code;
    if (message.starts_with('[')) {
        // The code ends at the bracket or at a space before its arguments, or at the end of the
        // text when neither is there: "[ALERT] Full" gives ALERT.
        const std::size_t end = std::min(message.find_first_of("] "), message.size());
        code = IntakeIMAPText::upper(message.substr(1, end - 1));
    }
    if (message.empty()) message = "The mail server refused.";
    const std::optional<std::string> status = IntakeIMAPResponse::status(line);
    // A tagged NO with the code OVERQUOTA isn't a refusal of the request, while one with no code
    // or an unlisted one is. BAD, BYE and untagged lines never are.
    const bool refusedByServer = IntakeIMAPResponse::tag(line) != "*" && status == "NO" && !stateCodes.contains(code);
    return IntakeIMAPError(message, refusedByServer);
}

IntakeIMAPError IntakeIMAPError::folderRefused(const std::string& folder, const IntakeIMAPError& refusal) {
    // A name from the server or typed by hand: shown short and on one line.
    std::string shown;
    // Drops control bytes only; the bytes of a multi-byte UTF-8 character are all 0x80 or above
    // and stay.
    for (const char c : folder)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) shown += c;
    const UText16 wide = u16(shown);
    // Counted in code points, so that no character is cut in half: a name of 61 becomes its first
    // 59 and the ellipsis, 60 in all.
    if (wide.countChar32() > 60) shown = utf8(slice(wide, 0, wide.moveIndex32(0, 59))) + "\u2026";
    const std::string named = "\u201C" + shown + "\u201D";
    const std::string said = IntakeIMAPText::upper(refusal.errorDescription.value_or(""));
    // NOPERM isn't among refusal's state codes, so such an answer arrives here marked as refused.
    if (said.starts_with("[NOPERM]"))
        return IntakeIMAPError("The mail server doesn't let this account open the folder " + named +
                                   ". Choose another with Edit\u2026 on this mailbox.",
                               true);
    return IntakeIMAPError("The folder " + named +
                               " isn't on the mail server any more. Choose another with Edit\u2026 on this mailbox.",
                           true);
}

IntakeIMAPError IntakeIMAPError::network(const IntakeNetworkError& error) {
    switch (error.kind) {
    case IntakeNetworkError::Kind::plainText:
        // connect compares against this exact sentence to decide on its second try, so the two
        // texts have to change together.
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
