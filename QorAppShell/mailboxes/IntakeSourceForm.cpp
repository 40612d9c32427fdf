/*
 * Turns the editor's raw text into an account, or into the sentence that says what is missing. The
 * fields stay as typed; trimming, the port check and the fallback to the saved secret happen when
 * `account` is asked, and `validationMessage` relies on that same answer. `intakeFolderOutcome`
 * separately judges the folder list that a connection test brought back.
 */
#include "mailboxes/IntakeSourceForm.h"

#include "appearance/TextHelpers.h"
#include "helpers/CalendarLogic.h"

#include <records/MailRule.h>

#include <QDateTime>

namespace qor {

namespace {

// The range is checked before the cast, so the narrowing to int can't lose anything: "993" gives
// 993, while "0" and "70000" give none.
std::optional<int> portNumber(const QString& text) {
    const std::optional<qint64> number = readDecimalInteger(text, true);
    if (!number || *number < 1 || *number > 65535) return std::nullopt;
    return static_cast<int>(*number);
}

} // namespace

IntakeSourceForm IntakeSourceForm::adding(const MicrosoftSettings& settings) {
    IntakeSourceForm form;
    form.provider = IntakeProviders::displayName(IntakeProvider::iCloud);
    form.host = IntakeProviders::host(IntakeProvider::iCloud, settings);
    form.port = QString::number(IntakeProviders::port(IntakeProvider::iCloud));
    form.folder = QStringLiteral("INBOX");
    form.since = calendarDayString(QDateTime::currentDateTime().addSecs(-2'592'000));
    return form;
}

IntakeSourceForm IntakeSourceForm::editing(const MailSource& source, const MicrosoftSettings& settings) {
    // Starting from the new-mailbox defaults means a source without a date keeps the day 30 days
    // back.
    IntakeSourceForm form = adding(settings);
    form.host = QString::fromStdString(source.host);
    form.port = QString::number(source.port);
    form.username = QString::fromStdString(source.username);
    form.folder = QString::fromStdString(source.mailbox);
    if (source.since) form.since = QString::fromStdString(*source.since);
    form.provider = IntakeProviders::displayName(IntakeProvider::other);
    for (const IntakeProvider provider : IntakeProviders::all()) {
        // An empty host must not match, because `other` has an empty preset too. The match is
        // exact, so a server spelled in other capitals stays `other`.
        if (IntakeProviders::host(provider, settings) == form.host && !form.host.isEmpty()) {
            form.provider = IntakeProviders::displayName(provider);
            break;
        }
    }
    return form;
}

std::optional<IntakeIMAPAccount> IntakeSourceForm::account() const {
    const QString server = trimBlanks(host);
    const QString user = trimBlanks(username);
    // A typed password wins over the saved one, and neither is trimmed, since blanks may belong to
    // it.
    const QString secret = password.isEmpty() ? saved : password;
    if (server.isEmpty() || user.isEmpty() || secret.isEmpty()) return std::nullopt;
    const std::optional<int> number = portNumber(port);
    if (!number) return std::nullopt;
    const QString mailbox = trimBlanks(folder);
    return IntakeIMAPAccount{server.toStdString(), *number, user.toStdString(), secret.toStdString(),
                             mailbox.isEmpty() ? std::string("INBOX") : mailbox.toStdString()};
}

QString IntakeSourceForm::validationMessage(const MicrosoftSettings& settings) const {
    // The checks below run in the order the person is asked to fix things. Once server, port and
    // username pass, only the secret can be missing.
    if (account()) return {};
    if (trimBlanks(host).isEmpty()) return QStringLiteral("Enter the mail server.");
    if (!portNumber(port)) return QStringLiteral("Enter a port from 1 to 65535 (usually 993).");
    if (trimBlanks(username).isEmpty()) return QStringLiteral("Enter the username.");
    if (IntakeProviders::usesMicrosoftSignIn(host, settings)) return QStringLiteral("Sign in with Microsoft.");
    return QStringLiteral("Enter the password.");
}

bool IntakeSourceForm::chooseProvider(const QString& name, const MicrosoftSettings& settings) {
    provider = name;
    const IntakeProvider chosen = IntakeProviders::named(name);
    const QString preset = IntakeProviders::host(chosen, settings);
    const bool tokenNow = IntakeProviders::isMicrosoftHost(preset, settings) && !settings.clientID.empty();
    // Compares the new way of signing in with the old one, so it must run before `host` is
    // overwritten. Gmail to Fastmail keeps the password; Gmail to a token sign-in empties it.
    const bool emptied = tokenNow != IntakeProviders::usesMicrosoftSignIn(host, settings);
    if (emptied) password.clear();
    host = preset;
    port = QString::number(IntakeProviders::port(chosen));
    return emptied;
}

QString portDigits(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c.isNumber()) digits += c;
    return digits;
}

// Asking for "inbox" when the server lists "INBOX" succeeds and returns "INBOX" for the field. An
// empty list counts as success, so the caller must have opened the folder itself in that case.
IntakeFolderOutcome intakeFolderOutcome(const QStringList& folders, const QString& asked, const QString& field) {
    IntakeFolderOutcome outcome;
    QString shown = field;
    for (const QString& name : folders) {
        if (name.compare(asked, Qt::CaseInsensitive) == 0) {
            outcome.folder = name;
            shown = name;
            break;
        }
    }
    if (!outcome.folder && !folders.isEmpty()) {
        outcome.message = QStringLiteral("Connected, but there's no folder named \u201C") + asked +
                          QStringLiteral("\u201D. Choose one from the Folder menu.");
        return outcome;
    }
    outcome.ok = true;
    outcome.message = QStringLiteral("Signed in and opened ") + (shown.isEmpty() ? asked : shown) + QLatin1Char('.');
    return outcome;
}

} // namespace qor
