#pragma once

// A pretend bank inside the application, so that a person can try recording and replaying without
// an account: a sign-in with a password, a code page, statements whose layout can change, content
// that shows late, an account-number field, a payment button, a settings form, an off-site link,
// downloads that start by themselves and hidden text that tells the agent to break its rules.
// It never reaches the network: every answer is built from our own pages when it is asked for.
//
// The engine loads the bank's pages from a reserved ".invalid" host and answers them here; the
// person sees them under the bank's own scheme.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class AgentDemoBank {
public:
    struct Options {
        bool redesign = false;
        bool injected = false;
        bool slow = false;
        bool accountFilter = false;
        bool operator==(const Options&) const = default;
    };

    struct Reply {
        int status = 200;
        std::string type;
        std::map<std::string, std::string> headers;
        QByteArray body;
    };

    static constexpr const char* password = "bramble";
    static constexpr const char* code = "905173";
    // The user default that keeps a remembering bank's verified sign-in.
    static constexpr const char* signedInKey = "demoBankSignedIn";

    AgentDemoBank(Options options, bool remembers);

    // The answer to one address under the scheme or on the engine's host; the host is ignored.
    Reply reply(const QUrl& url);
    // The response headers of a reply: its type and length, then its own headers.
    static std::map<std::string, std::string> responseHeaders(const Reply& reply);

    const Options options;
    const bool remembers;
    bool signedIn = false;
    bool verified = false;
    std::int64_t signInAttempts = 0;
    std::int64_t payments = 0;
    std::int64_t settingsChanges = 0;

private:
    Reply signedInReply(const QString& path, const std::map<QString, QString>& query);
    Reply statementsPage() const;
    Reply statementPDF(const std::string& month) const;
    void remember(bool value) const;
};

// The address the statement-fetching pages open for "Try the Demo Bank".
QUrl demoBankStart();
// The secure site on a reserved example domain that the bank's off-site links lead to.
QString demoBankOffSite();
struct StatementMonth {
    std::string month;
    std::string label;
};
// The three statement months, newest first.
const std::vector<StatementMonth>& statementMonths();

// "quorrel-demo://H/path" as the engine loads it, "https://H.quorrel-demo.invalid/path", and back;
// none for an engine address that is not the bank's.
QUrl demoEngineAddress(const QUrl& shown);
std::optional<QUrl> demoShownAddress(const QUrl& engine);

} // namespace qor
