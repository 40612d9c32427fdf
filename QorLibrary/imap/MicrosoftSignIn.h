#pragma once

// Signing in to Microsoft 365 mailboxes: the settings that name the identity platform and the
// IMAP server (build settings), and the exchange of a stored refresh token for an access token
// before each sign-in.

#include "imap/IntakeIMAPAccount.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qor {

struct MicrosoftSettings {
    // The application's registration; empty when Microsoft sign-in is not configured.
    std::string clientID;
    // The Microsoft 365 IMAP server's host, in lower case.
    std::string imapHost;
    // The identity platform, e.g. "https://login.microsoftonline.com".
    std::string identityBase;
    // The Outlook resource whose IMAP permission the scope asks for.
    std::string resource;

    // The values this build was configured with.
    static MicrosoftSettings built();

    bool isMicrosoftHost(std::string_view host) const;
    std::string scope() const { return resource + "/IMAP.AccessAsUser.All offline_access"; }
    std::string authorizeEndpoint() const { return identityBase + "/common/oauth2/v2.0/authorize"; }
    std::string tokenEndpoint() const { return identityBase + "/common/oauth2/v2.0/token"; }
};

// The client id of this build, trimmed of spaces and tabs; empty when none is configured.
std::string microsoftClientID();

} // namespace qor
