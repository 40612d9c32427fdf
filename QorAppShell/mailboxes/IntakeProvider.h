#pragma once

// The mail providers a new mailbox starts from: each one's name in the picker, the IMAP server and
// port that choosing it fills in, and the advice on which password to enter. Only the Microsoft
// one signs in differently, with a token, and it is offered only when this build has a client id.

#include <imap/MicrosoftSignIn.h>

#include <QString>

#include <array>
#include <vector>

namespace qor {

enum class IntakeProvider { iCloud, fastmail, gmail, microsoft, yahoo, proton, other };

namespace IntakeProviders {

// Every member, in the picker's order.
const std::array<IntakeProvider, 7>& all();
QString displayName(IntakeProvider provider);
// The member with exactly that name; any other text is `other`.
IntakeProvider named(const QString& name);
// The members the picker offers: all but `microsoft` unless a client id is configured.
std::vector<IntakeProvider> available(const MicrosoftSettings& settings = MicrosoftSettings::built());
QString host(IntakeProvider provider, const MicrosoftSettings& settings = MicrosoftSettings::built());
int port(IntakeProvider provider);
QString advice(IntakeProvider provider);
// The server name, lower-cased and untrimmed, is the Microsoft 365 one.
bool isMicrosoftHost(const QString& host, const MicrosoftSettings& settings = MicrosoftSettings::built());
// The server, trimmed of spaces and tabs, is the Microsoft 365 one and a client id is configured:
// such a mailbox signs in with a Microsoft refresh token instead of a password.
bool usesMicrosoftSignIn(const QString& host, const MicrosoftSettings& settings = MicrosoftSettings::built());

} // namespace IntakeProviders

} // namespace qor
