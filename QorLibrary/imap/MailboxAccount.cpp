/*
 * Turns a stored mailbox into an account that can log in, reading its secret from the keyring and
 * swapping a Microsoft refresh token for an access token.
 */
#include "imap/MailboxAccount.h"

#include "vault/MailPassword.h"

namespace qor {

IntakeIMAPAccount mailboxAccount(const MailSource& source, const MicrosoftSettings& settings, std::stop_token stop) {
    const IntakeIMAPAccount stored{source.host, source.port, source.username,
                                   MailPassword::read(source.id, source.username, source.host), source.mailbox};
    return microsoftAccessToken(
        stored,
        [&](const std::string& refreshToken) {
            // Saved under the same id, user name and host that the read above uses.
            MailPassword::store(refreshToken, source.id, source.username, source.host);
        },
        settings, std::move(stop));
}

} // namespace qor
