#pragma once

// The account a check signs in with, made from a stored mailbox: its secret comes from the
// Secret Service on every call, and for the Microsoft 365 server a refresh token is traded for
// an access token first, a new refresh token replacing the stored one before the check goes on.
// Waits on the keyring and the network: off the GUI thread.

#include "imap/IntakeIMAPAccount.h"
#include "imap/MicrosoftSignIn.h"
#include "records/MailRule.h"

#include <stop_token>

namespace qor {

// Fails with the keyring's error (VaultKeyError; "This mailbox's password isn't saved on this
// computer. Choose Edit and enter it again." when none is kept) or the sign-in's.
IntakeIMAPAccount mailboxAccount(const MailSource& source,
                                 const MicrosoftSettings& settings = MicrosoftSettings::built(),
                                 std::stop_token stop = {});

} // namespace qor
