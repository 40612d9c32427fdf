// Microsoft sign-in against a stand-in identity endpoint on 127.0.0.1, and the account a check
// signs in with, its secret from a real gnome-keyring-daemon.

#include "ImapTestServers.h"
#include "imap/IntakeIMAPError.h"
#include "imap/MailboxAccount.h"
#include "imap/MicrosoftSignIn.h"
#include "vault/MailPassword.h"
#include "vault/VaultKey.h"

#include <tests/support/KeyringDaemon.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

using testing::ScriptedPeer;
using testing::ScriptedServer;

const std::string signedOut = "Microsoft signed this mailbox out. Choose Edit, then Sign in with Microsoft again.";
const std::string unfinished = "Couldn't finish signing in to Microsoft. Try again.";

// The token endpoint's stand-in: answers each POST with one status and body and writes down
// the path and form body it got.
class IdentityEndpoint {
public:
    // The handler reads one request up to the blank line, then as many body bytes as
    // Content-Length gives. Without that header, which is matched case-sensitively, the length
    // stays 0.
    explicit IdentityEndpoint(const testing::TestCA& ca)
        : server_(
              ca,
              [this](ScriptedPeer& peer) {
                  const auto requestLine = peer.line();
                  std::size_t length = 0;
                  for (auto header = peer.line(); header && !header->empty(); header = peer.line())
                      if (header->starts_with("Content-Length: ")) length = std::stoul(header->substr(16));
                  // Request line and body are noted as one string with a space between, the form
                  // the tests compare against.
                  server_.note(requestLine.value_or("") + " " + peer.bytes(length));
                  // The handler answers while the test's thread may call answer(), so status and
                  // body are read together under the lock.
                  std::lock_guard lock(lock_);
                  peer.send("HTTP/1.1 " + status_ + "\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
              },
              true) {}

    // The answer stays in force for each later request until it is replaced.
    void answer(const std::string& status, const std::string& body) {
        std::lock_guard lock(lock_);
        status_ = status;
        body_ = body;
    }
    std::vector<std::string> requests() { return server_.notes(); }
    // The third value is the base address that the sign-in paths are added to, pointed here at the
    // local server. The fourth is the start of the scope.
    MicrosoftSettings settings() const {
        return {"client-7", "outlook.office365.test", "http://127.0.0.1:" + std::to_string(server_.port()),
                "https://outlook.office.test"};
    }

private:
    std::mutex lock_;
    std::string status_ = "200 OK";
    std::string body_;
    // Declared last so that the lock, status and body its handler uses exist before it starts and
    // outlive it.
    ScriptedServer server_;
};

class MicrosoftTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ca_ = new testing::TestCA;
        daemon_.start();
    }
    static void TearDownTestSuite() {
        daemon_.remove();
        delete ca_;
    }
    // The daemon is shared by the suite, so passwords stored by one test are removed before the
    // next.
    void TearDown() override { MailPassword::removeAll(); }

    // Returns the error's text, so that a test can compare the exact message. An action that
    // doesn't throw gives "no failure", which then shows up as a mismatch.
    template <typename Action>
    static std::string failure(Action&& action) {
        try {
            action();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no failure";
    }

    static inline testing::TestCA* ca_ = nullptr;
    static inline testing::KeyringDaemon daemon_;
};

TEST_F(MicrosoftTest, BuildsTheAuthorizeAddressAndReadsTheRedirect) {
    const MicrosoftSettings settings{"client-7", "outlook.office365.test", "https://login.example",
                                     "https://outlook.office.test"};
    const MicrosoftSignIn signIn("anna@example.com", settings);
    const std::string address = signIn.authorizeAddress();
    ASSERT_TRUE(address.starts_with("https://login.example/common/oauth2/v2.0/authorize?client_id=client-7&"));
    std::vector<std::string> names;
    std::string state, challenge;
    // Walks the query item by item. The last item has no "&" after it, so find gives npos and min
    // turns that into the address's length; at then moves one past the length and ends the loop.
    // For "a=1&b=2" the items start at 0 and 4, and 8 stops it.
    for (std::size_t at = address.find('?') + 1; at <= address.size();) {
        const std::size_t end = std::min(address.find('&', at), address.size());
        const std::string item = address.substr(at, end - at);
        const std::string name = item.substr(0, item.find('='));
        names.push_back(name);
        // 6 and 15 skip "state=" and "code_challenge=". Whole names are compared, so
        // code_challenge_method isn't mistaken for the challenge.
        if (name == "state") state = item.substr(6);
        if (name == "code_challenge") challenge = item.substr(15);
        at = end + 1;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"client_id", "response_type", "redirect_uri", "scope", "login_hint",
                                               "state", "code_challenge", "code_challenge_method"}));
    EXPECT_NE(address.find("&response_type=code&"), std::string::npos);
    EXPECT_NE(address.find("&code_challenge_method=S256"), std::string::npos);
    EXPECT_NE(address.find("&scope=https%3A%2F%2Foutlook.office.test%2FIMAP.AccessAsUser.All%20offline_access&"),
              std::string::npos);
    EXPECT_EQ(state.size(), 22u);
    // A SHA-256 hash has 32 bytes, which take 43 characters in base64 without padding. The
    // characters excluded below are those that the URL-safe form leaves out.
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_EQ(challenge.find_first_of("+/="), std::string::npos);
    // The value Python's hashlib and base64.urlsafe_b64encode give.
    EXPECT_EQ(pkceChallenge("dBjftJeZ4CVP-mJ0T0XRZbB7Fk_uAaI8hB3YXk6WMyZ"),
              "gemn2ky-j5aeHm1I8NTkgUVueaqEwp4qisHwdwTzgCQ");

    const std::string redirect = "msauth.com.tarnwicklabs.quorreldocs://auth?";
    // The code comes back percent-decoded, with %2F as a slash.
    EXPECT_EQ(microsoftAuthorizationCode(redirect + "code=M.C1%2Fab&state=Xy", "Xy"), "M.C1/ab");
    // The first of a repeated parameter counts, so neither the second code nor the later,
    // differing state matters.
    EXPECT_EQ(microsoftAuthorizationCode(redirect + "state=Xy&code=c1&code=c2&state=other", "Xy"), "c1");
    // In turn: a state differing only in case, no state, an empty code, an error in place of a
    // code, and an address without a query. They all give the same message.
    for (const std::string& bad : {redirect + "code=c1&state=xy", redirect + "code=c1", redirect + "state=Xy&code=",
                                   redirect + "error=access_denied&state=Xy", std::string("msauth.com.x://auth")})
        EXPECT_EQ(failure([&] { microsoftAuthorizationCode(bad, "Xy"); }), unfinished) << bad;
}

TEST_F(MicrosoftTest, TradesTokensWithTheIdentityEndpoint) {
    IdentityEndpoint endpoint(*ca_);
    const MicrosoftSettings settings = endpoint.settings();
    // The host is spelled with capitals, unlike the one in the settings. It must still be
    // recognised, and the account returned keeps this spelling.
    const IntakeIMAPAccount account{"OUTLOOK.Office365.test", 993, "anna@example.com", "refresh-1", "INBOX"};
    std::vector<std::string> saved;
    const auto save = [&](const std::string& token) { saved.push_back(token); };

    endpoint.answer("200 OK", R"({"access_token":"access-1","refresh_token":"refresh-2"})");
    IntakeIMAPAccount signedIn = microsoftAccessToken(account, save, settings);
    EXPECT_EQ(signedIn.password, "access-1");
    EXPECT_EQ(signedIn.host, account.host);
    // The reply carried a new refresh token, which is handed to save, while the access token takes
    // the password's place in the returned account.
    EXPECT_EQ(saved, std::vector<std::string>{"refresh-2"});
    ASSERT_EQ(endpoint.requests().size(), 1u);
    EXPECT_EQ(endpoint.requests()[0], "POST /common/oauth2/v2.0/token HTTP/1.1 grant_type=refresh_token&refresh_token="
                                      "refresh-1&client_id=client-7&scope=https%3A%2F%2Foutlook.office.test%2FIMAP."
                                      "AccessAsUser.All%20offline_access");

    // Without a refresh token in the reply, save isn't called and the count stays at 1.
    endpoint.answer("200 OK", R"({"access_token":"access-2"})");
    EXPECT_EQ(microsoftAccessToken(account, save, settings).password, "access-2");
    EXPECT_EQ(saved.size(), 1u);

    // An empty access token, an error status whose body still has a token, JSON that isn't an
    // object, and text that isn't JSON all count as signed out. None of them may call save.
    for (const auto& [status, body] : std::vector<std::pair<std::string, std::string>>{
             {"200 OK", R"({"access_token":""})"},
             {"400 Bad Request", R"({"error":"invalid_grant","access_token":"x"})"},
             {"200 OK", "[1,2]"},
             {"200 OK", "not json"}}) {
        endpoint.answer(status, body);
        EXPECT_EQ(failure([&] { microsoftAccessToken(account, save, settings); }), signedOut) << body;
    }
    EXPECT_EQ(saved.size(), 1u);

    // Another host, or no client id: nothing is sent.
    const std::size_t sent = endpoint.requests().size();
    IntakeIMAPAccount other = account;
    // Differs from the configured outlook.office365.test, so the account comes back unchanged,
    // with its password as it was.
    other.host = "outlook.office.test";
    EXPECT_EQ(microsoftAccessToken(other, save, settings), other);
    MicrosoftSettings unconfigured = settings;
    unconfigured.clientID.clear();
    EXPECT_EQ(microsoftAccessToken(account, save, unconfigured), account);
    EXPECT_EQ(endpoint.requests().size(), sent);
}

TEST_F(MicrosoftTest, MakesTheAccountOfAStoredMailbox) {
    IdentityEndpoint endpoint(*ca_);
    const MicrosoftSettings settings = endpoint.settings();
    MailSource plain{3, "IMAP.Example.org", 1143,        "anna", "Archiv", std::nullopt, std::nullopt,
                     0, std::nullopt,       std::nullopt};
    EXPECT_EQ(failure([&] { mailboxAccount(plain, settings); }),
              "This mailbox's password isn't saved on this computer. Choose Edit and enter it again.");
    // Stored under the host in lower case and found below for "IMAP.Example.org", so the lookup
    // must not depend on the host's case.
    MailPassword::store("s3cret", 3, "anna", "imap.example.org");
    EXPECT_EQ(mailboxAccount(plain, settings),
              (IntakeIMAPAccount{"IMAP.Example.org", 1143, "anna", "s3cret", "Archiv"}));
    EXPECT_TRUE(endpoint.requests().empty());

    MailSource microsoft = plain;
    // A different id keeps this mailbox's keyring entry apart from the plain one's.
    microsoft.id = 4;
    microsoft.host = "Outlook.Office365.test";
    MailPassword::store("refresh-1", 4, "anna", microsoft.host);
    endpoint.answer("200 OK", R"({"access_token":"access-1","refresh_token":"refresh-2"})");
    EXPECT_EQ(mailboxAccount(microsoft, settings).password, "access-1");
    // The rotated token has replaced refresh-1 in the keyring, ready for the next sign-in.
    EXPECT_EQ(MailPassword::read(4, "anna", microsoft.host), "refresh-2");
    endpoint.answer("200 OK", R"({"access_token":"access-2"})");
    EXPECT_EQ(mailboxAccount(microsoft, settings).password, "access-2");
    // Neither a reply without a new refresh token nor the refusal that follows may overwrite or
    // remove the stored one.
    EXPECT_EQ(MailPassword::read(4, "anna", microsoft.host), "refresh-2");
    endpoint.answer("401 Unauthorized", "{}");
    EXPECT_EQ(failure([&] { mailboxAccount(microsoft, settings); }), signedOut);
    EXPECT_EQ(MailPassword::read(4, "anna", microsoft.host), "refresh-2");

    // A rotated token the keyring refuses fails the call and keeps the stored one.
    endpoint.answer("200 OK", R"({"access_token":"access-3","refresh_token":"refresh-3"})");
    ASSERT_TRUE(daemon_.refuseNewItems(true));
    // Position 0 means that the message starts with this text; whatever follows it is left open.
    EXPECT_EQ(failure([&] { mailboxAccount(microsoft, settings); }).find("The desktop keyring has no default keyring"),
              0u);
    // Set back because the daemon serves the whole suite.
    ASSERT_TRUE(daemon_.refuseNewItems(false));
    EXPECT_EQ(MailPassword::read(4, "anna", microsoft.host), "refresh-2");
}

} // namespace
} // namespace qor
