#pragma once

// Signing in to Microsoft 365 mailboxes: the settings that name the identity platform and the
// IMAP server (build settings), and the exchange of a stored refresh token for an access token
// before each sign-in.

#include "imap/IntakeIMAPAccount.h"

#include <functional>
#include <optional>
#include <string_view>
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

inline constexpr const char* microsoftRedirectScheme = "msauth.com.tarnwicklabs.quorreldocs";
inline constexpr const char* microsoftRedirectAddress = "msauth.com.tarnwicklabs.quorreldocs://auth";

// What the token endpoint hands back: an access token and, when it sent one, a new refresh token.
struct MicrosoftTokens {
    std::string accessToken;
    std::optional<std::string> refreshToken;
    bool operator==(const MicrosoftTokens&) const = default;
};

using MicrosoftFormFields = std::vector<std::pair<std::string, std::string>>;

// PKCE's S256 challenge of a code verifier: base64url of its SHA-256, without "=".
std::string pkceChallenge(std::string_view verifier);
// `count` random bytes in base64url without "=": 32 make a code verifier, 16 a state.
std::string randomBase64URL(std::size_t count);

// One interactive sign-in: the address to open in the person's browser, and the exchange of the
// redirect that comes back for the tokens. The verifier and state live as long as the object.
class MicrosoftSignIn {
public:
    MicrosoftSignIn(std::string loginHint, MicrosoftSettings settings = MicrosoftSettings::built());

    std::string authorizeAddress() const;
    // Fails with IntakeIMAPError when the redirect is not the answer to this sign-in.
    MicrosoftTokens finish(std::string_view callback, std::stop_token stop = {}) const;

private:
    std::string loginHint_;
    MicrosoftSettings settings_;
    std::string verifier_;
    std::string state_;
};

// The authorization code of a redirect address whose state is `state`; fails with
// "Couldn't finish signing in to Microsoft. Try again." otherwise.
std::string microsoftAuthorizationCode(std::string_view callback, std::string_view state);

// The form body: each name, "=" and its value percent-encoded but for letters, digits and "-._~".
std::string microsoftFormBody(const MicrosoftFormFields& fields);

// Posts the fields to the token endpoint. A transport failure passes as URLError; any answer but
// a 200 with an access token fails with the signed-out sentence.
MicrosoftTokens microsoftTokenRequest(const MicrosoftFormFields& fields, const MicrosoftSettings& settings,
                                      std::stop_token stop = {});

// For the Microsoft 365 server with a client id: the account with a fresh access token in place
// of the refresh token in its password, after `save` has kept a new refresh token the platform
// sent. Any other account comes back unchanged, with nothing sent.
IntakeIMAPAccount microsoftAccessToken(const IntakeIMAPAccount& account,
                                       const std::function<void(const std::string&)>& save,
                                       const MicrosoftSettings& settings = MicrosoftSettings::built(),
                                       std::stop_token stop = {});

} // namespace qor
