/*
 * Signs a mailbox in to Microsoft with the OAuth authorization code flow and PKCE, and later
 * trades its refresh token for access tokens. One MicrosoftSignIn must live through both halves:
 * authorizeAddress gives out its state and the hash of its verifier, then finish compares the
 * state that comes back and sends the verifier itself. Both ways of getting tokens end in
 * microsoftTokenRequest, which posts a form and reads JSON. A callback or an answer that can't be
 * used becomes an IntakeIMAPError with a sentence for the person.
 */
#include "imap/MicrosoftSignIn.h"

#include "imap/IntakeIMAPText.h"

#include "base/ModelText.h"
#include "imap/IntakeIMAPError.h"
#include "mail/MailText.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <platform/URLSession.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#ifndef QOR_MICROSOFT_CLIENT_ID
// Each of these four values can be set by the build; the ones written here apply only when it
// doesn't.
#define QOR_MICROSOFT_CLIENT_ID ""
#endif
#ifndef QOR_MICROSOFT_IMAP_HOST
#define QOR_MICROSOFT_IMAP_HOST "outlook.office365.com"
#endif
#ifndef QOR_MICROSOFT_IDENTITY_BASE
#define QOR_MICROSOFT_IDENTITY_BASE "https://login.microsoftonline.com"
#endif
#ifndef QOR_MICROSOFT_RESOURCE
#define QOR_MICROSOFT_RESOURCE "https://outlook.office.com"
#endif

namespace qor {

MicrosoftSettings MicrosoftSettings::built() {
    return {microsoftClientID(), QOR_MICROSOFT_IMAP_HOST, QOR_MICROSOFT_IDENTITY_BASE, QOR_MICROSOFT_RESOURCE};
}

bool MicrosoftSettings::isMicrosoftHost(std::string_view host) const {
    // Only the given host is lowered, so `imapHost` must itself be in lower case to match. The
    // whole name must be equal; a subdomain doesn't count.
    const std::string lower = IntakeIMAPText::lower(host);
    return lower == imapHost;
}

std::string microsoftClientID() { return std::string(trimSpacesAndTabs(QOR_MICROSOFT_CLIENT_ID)); }

namespace {

const char* const signedOut = "Microsoft signed this mailbox out. Choose Edit, then Sign in with Microsoft again.";
const char* const unfinished = "Couldn't finish signing in to Microsoft. Try again.";

// Plus, slash and equals sign have meanings of their own in addresses and forms, so the URL
// alphabet is used and the padding dropped: 32 bytes give 44 characters with one "=", and 43
// remain.
std::string base64URL(std::string_view bytes) {
    std::string text = MailText::base64(bytes);
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    text.erase(std::remove(text.begin(), text.end(), '='), text.end());
    return text;
}

std::string percentEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // isalnum follows the locale, so bytes from 0x80 up are ruled out and escaped one by one:
        // "é" in UTF-8 becomes "%C3%A9".
        if (std::isalnum(byte) != 0 && byte < 0x80) {
            out += c;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            // High half first, then low: "@" is 0x40 and becomes "%40".
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A percent sign without two hex digits after it is kept as it stands, so "%3D" becomes
        // "=" while "%zz" and a final "%4" stay. A plus is not turned into a space.
        if (text[at] == '%' && at + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[at + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

// The query items of an address, decoded, in order.
std::vector<std::pair<std::string, std::string>> queryItems(std::string_view address) {
    std::vector<std::pair<std::string, std::string>> items;
    const std::size_t question = address.find('?');
    if (question == std::string_view::npos) return items;
    std::string_view query = address.substr(question + 1);
    // The fragment after "#" is no part of the query.
    query = query.substr(0, std::min(query.find('#'), query.size()));
    for (std::size_t at = 0; at <= query.size();) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        // Items are cut before they are decoded, so an escaped "&" or "=" stays inside its value.
        // "a=1&b" gives "a" with "1" and "b" with an empty value; empty items are left out.
        const std::string_view item = query.substr(at, end - at);
        const std::size_t equals = item.find('=');
        if (!item.empty())
            items.emplace_back(percentDecoded(item.substr(0, equals)), equals == std::string_view::npos
                                                                           ? std::string()
                                                                           : percentDecoded(item.substr(equals + 1)));
        at = end + 1;
    }
    return items;
}

} // namespace

std::string pkceChallenge(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    // The raw 32 bytes of the digest are encoded, not their hex form, as the S256 method requires.
    return base64URL(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string randomBase64URL(std::size_t count) {
    std::string bytes(count, '\0');
    // Only 1 means the bytes were filled; on failure the string would still be zeros, so no value
    // is returned.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("no random bytes");
    return base64URL(bytes);
}

// The verifier comes to 43 characters, the shortest PKCE allows, and the state to 22. Both are
// made once here, because finish needs the same values that authorizeAddress used.
MicrosoftSignIn::MicrosoftSignIn(std::string loginHint, MicrosoftSettings settings)
    : loginHint_(std::move(loginHint)), settings_(std::move(settings)), verifier_(randomBase64URL(32)),
      state_(randomBase64URL(16)) {}

std::string MicrosoftSignIn::authorizeAddress() const {
    const MicrosoftFormFields items = {{"client_id", settings_.clientID},
                                       {"response_type", "code"},
                                       {"redirect_uri", microsoftRedirectAddress},
                                       {"scope", settings_.scope()},
                                       {"login_hint", loginHint_},
                                       {"state", state_},
                                       {"code_challenge", pkceChallenge(verifier_)},
                                       {"code_challenge_method", "S256"}};
    return settings_.authorizeEndpoint() + "?" + microsoftFormBody(items);
}

MicrosoftTokens MicrosoftSignIn::finish(std::string_view callback, std::stop_token stop) const {
    // Throws before anything is sent when the callback doesn't fit this sign-in. The redirect
    // address below must equal the one in authorizeAddress, or the server refuses the code.
    const std::string code = microsoftAuthorizationCode(callback, state_);
    return microsoftTokenRequest({{"grant_type", "authorization_code"},
                                  {"code", code},
                                  {"redirect_uri", microsoftRedirectAddress},
                                  {"code_verifier", verifier_},
                                  {"client_id", settings_.clientID},
                                  {"scope", settings_.scope()}},
                                 settings_, std::move(stop));
}

std::string microsoftAuthorizationCode(std::string_view callback, std::string_view state) {
    const auto items = queryItems(callback);
    // Takes the first item of that name if it appears more than once.
    const auto first = [&](const char* name) {
        return std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == name; });
    };
    const auto given = first("state");
    // The state ties the callback to the sign-in that was started, so it is compared before the
    // code is looked at.
    if (given == items.end() || given->second != state) throw IntakeIMAPError(std::string(unfinished));
    const auto code = first("code");
    if (code == items.end() || code->second.empty()) throw IntakeIMAPError(std::string(unfinished));
    return code->second;
}

std::string microsoftFormBody(const MicrosoftFormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        // Only values are encoded; names go in as they are and must need no escaping.
        body += name + "=" + percentEncoded(value);
    }
    return body;
}

MicrosoftTokens microsoftTokenRequest(const MicrosoftFormFields& fields, const MicrosoftSettings& settings,
                                      std::stop_token stop) {
    URLRequest request;
    request.url = settings.tokenEndpoint();
    request.method = URLRequest::Method::post;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.timeout = std::chrono::seconds(60);
    // A token is a few KB: a sign-in server that sends it a byte at a time is not waited for.
    request.deadline = std::chrono::seconds(120);
    request.bodyLimit = 1'048'576;
    request.body = microsoftFormBody(fields);
    const URLReply reply = URLSession::data(request, std::move(stop));
    // With exceptions off, a body that isn't JSON gives a discarded value, which is no object.
    // Each lookup below then finds nothing, and the person gets the sign-in message instead of a
    // parser error.
    const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
    const auto text = [&](const char* key) -> std::optional<std::string> {
        if (!answer.is_object() || !answer.contains(key) || !answer[key].is_string()) return std::nullopt;
        return answer[key].get<std::string>();
    };
    const std::optional<std::string> access = text("access_token");
    // A refused refresh token, a server error and an answer without an access token all end in
    // this one message.
    if (reply.status != 200 || !access || access->empty()) throw IntakeIMAPError(std::string(signedOut));
    // The refresh token may be missing, which is no failure.
    return {*access, text("refresh_token")};
}

IntakeIMAPAccount microsoftAccessToken(const IntakeIMAPAccount& account,
                                       const std::function<void(const std::string&)>& save,
                                       const MicrosoftSettings& settings, std::stop_token stop) {
    // For other hosts, or without a client ID, the password is used as it stands and nothing is
    // sent.
    if (!settings.isMicrosoftHost(account.host) || settings.clientID.empty()) return account;
    const MicrosoftTokens tokens = microsoftTokenRequest({{"grant_type", "refresh_token"},
                                                          {"refresh_token", account.password},
                                                          {"client_id", settings.clientID},
                                                          {"scope", settings.scope()}},
                                                         settings, std::move(stop));
    // Saved before the access token is handed out; if `save` throws, the sign-in ends here.
    // Without a new refresh token the stored one is kept.
    if (tokens.refreshToken) save(*tokens.refreshToken);
    IntakeIMAPAccount signedIn = account;
    // The access token takes the password's place in a copy, so the caller's account still holds
    // the refresh token.
    signedIn.password = tokens.accessToken;
    return signedIn;
}

} // namespace qor
