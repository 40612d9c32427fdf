#pragma once

// What the mailbox editor's fields come to, apart from its widgets: the account they make, the
// validation line, the port's filter, the folder a test found and what choosing a provider fills in.

#include "mailboxes/IntakeProvider.h"

#include <imap/IntakeIMAPAccount.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace qor {

struct MailSource;

struct IntakeSourceForm {
    QString provider;
    QString host;
    QString port;
    QString username;
    QString password;
    QString folder;
    QString since;
    // The password or token already kept for the edited mailbox.
    QString saved;

    // A new mailbox: the first provider's preset, "INBOX" and the day 30 days before today.
    static IntakeSourceForm adding(const MicrosoftSettings& settings = MicrosoftSettings::built());
    // A stored mailbox, its secret not read yet.
    static IntakeSourceForm editing(const MailSource& source,
                                    const MicrosoftSettings& settings = MicrosoftSettings::built());

    // None while a field is missing or the port is outside 1 to 65535.
    std::optional<IntakeIMAPAccount> account() const;
    // The first missing piece, empty when the fields make an account.
    QString validationMessage(const MicrosoftSettings& settings = MicrosoftSettings::built()) const;
    // Fills in the provider's preset; true when the password was emptied because the way of
    // signing in changed, so that a password never passes for a token, nor a token for a password.
    bool chooseProvider(const QString& name, const MicrosoftSettings& settings = MicrosoftSettings::built());
};

// Only the characters with a numeric value, in order.
QString portDigits(const QString& text);

struct IntakeFolderOutcome {
    bool ok = false;
    QString message;
    // The server's spelling of the folder, for the folder field.
    std::optional<QString> folder;
};

// The outcome of a test that listed `folders` and asked for `asked`, the folder field reading `field`.
IntakeFolderOutcome intakeFolderOutcome(const QStringList& folders, const QString& asked, const QString& field);

} // namespace qor
