/*
 * Answers questions about a mail provider from one switch, with Microsoft as the exception: its
 * server comes from MicrosoftSettings and its advice is built here. Providers are enum members in
 * code and display names in the form, so `named` has to undo `displayName`. An empty client id
 * turns off both the Microsoft offer and its token sign-in.
 */
#include "mailboxes/IntakeProvider.h"

#include "appcore/AppInfo.h"
#include "appearance/TextHelpers.h"

namespace qor::IntakeProviders {

namespace {

struct Preset {
    const char* name;
    const char* host;
    int port;
    const char* advice;
};

// `other` leaves the switch and shares the final return, which also covers a value outside the
// enumerators. The empty host and advice of the Microsoft entry are not read, since `host` and
// `advice` answer for it first; its name and port are.
Preset preset(IntakeProvider provider) {
    switch (provider) {
    case IntakeProvider::iCloud:
        return {"iCloud Mail", "imap.mail.me.com", 993,
                "iCloud Mail needs an app-specific password. Sign in at account.apple.com, open Sign-In and Security, "
                "then App-Specific Passwords."};
    case IntakeProvider::fastmail:
        return {"Fastmail", "imap.fastmail.com", 993,
                "Fastmail needs an app password. In Fastmail, open Settings > Privacy & Security and create a new app "
                "password with IMAP access."};
    case IntakeProvider::gmail:
        return {"Gmail", "imap.gmail.com", 993,
                "Gmail needs an app password, which Google offers once 2-Step Verification is on. Create one at "
                "myaccount.google.com/apppasswords."};
    case IntakeProvider::microsoft:
        return {"Outlook.com or Microsoft 365", "", 993, ""};
    case IntakeProvider::yahoo:
        return {"Yahoo Mail", "imap.mail.yahoo.com", 993,
                "Yahoo Mail needs an app password. In Yahoo, open Account Info > Account Security > Generate app "
                "password."};
    case IntakeProvider::proton:
        return {"Proton Mail Bridge", "127.0.0.1", 1143,
                "Proton Mail Bridge must be running on this computer. Use the username and password Bridge shows for "
                "your account, not your Proton password."};
    case IntakeProvider::other:
        break;
    }
    return {"Other", "", 993,
            "Use your provider's IMAP server (usually port 993, or 143). Most providers need an app password here "
            "rather than your usual password."};
}

} // namespace

// The size and the list must grow with the enum. An array given too few members is filled up with
// value 0, iCloud, and a provider left out here is neither offered nor found by `named`.
const std::array<IntakeProvider, 7>& all() {
    static const std::array<IntakeProvider, 7> members{
        IntakeProvider::iCloud, IntakeProvider::fastmail, IntakeProvider::gmail, IntakeProvider::microsoft,
        IntakeProvider::yahoo,  IntakeProvider::proton,   IntakeProvider::other};
    return members;
}

QString displayName(IntakeProvider provider) { return QString::fromUtf8(preset(provider).name); }

// The comparison is case-sensitive: "Gmail" finds its member, while "gmail" gives `other`.
IntakeProvider named(const QString& name) {
    for (const IntakeProvider provider : all())
        if (displayName(provider) == name) return provider;
    return IntakeProvider::other;
}

std::vector<IntakeProvider> available(const MicrosoftSettings& settings) {
    std::vector<IntakeProvider> offered;
    for (const IntakeProvider provider : all())
        if (provider != IntakeProvider::microsoft || !settings.clientID.empty()) offered.push_back(provider);
    return offered;
}

QString host(IntakeProvider provider, const MicrosoftSettings& settings) {
    if (provider == IntakeProvider::microsoft) return QString::fromStdString(settings.imapHost);
    return QString::fromUtf8(preset(provider).host);
}

int port(IntakeProvider provider) { return preset(provider).port; }

QString advice(IntakeProvider provider) {
    if (provider == IntakeProvider::microsoft)
        return QStringLiteral("Enter your email address, then sign in with Microsoft. ") + appName() +
               QStringLiteral(" never sees your Microsoft password.");
    return QString::fromUtf8(preset(provider).advice);
}

bool isMicrosoftHost(const QString& host, const MicrosoftSettings& settings) {
    return settings.isMicrosoftHost(host.toStdString());
}

// Trims the server as IntakeSourceForm::account does, so stray blanks can't change the way of
// signing in. Without a client id the same server takes a password.
bool usesMicrosoftSignIn(const QString& host, const MicrosoftSettings& settings) {
    return !settings.clientID.empty() && isMicrosoftHost(trimBlanks(host), settings);
}

} // namespace qor::IntakeProviders
