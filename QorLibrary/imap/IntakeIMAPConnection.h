#pragma once

// The client side of one IMAP conversation: it checks the greeting, learns the capabilities,
// upgrades a plain connection with STARTTLS before any password can travel, signs in with LOGIN
// or XOAUTH2, and runs one tagged command at a time to its completion. Its operations wait on
// the network: call them off the GUI thread, one at a time.

#include "imap/IntakeIMAPAccount.h"
#include "imap/IntakeIMAPCommand.h"
#include "imap/IntakeIMAPLink.h"
#include "imap/IntakeIMAPReader.h"
#include "imap/MicrosoftSignIn.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

// How long a send or a receive may wait: `checks` wakes of `interval` each (60 seconds). A whole
// command, the greeting's wait included, may take as long again and one second more for every
// `bytesPerSecond` it receives, so a server that trickles its answer fails as one that is silent.
struct IntakeIMAPTimeLimit {
    std::chrono::nanoseconds interval{std::chrono::milliseconds(250)};
    int checks = 240;
    std::uint64_t bytesPerSecond = 16'384;
};

// What a session is made with besides its account: its time limit, the stop of the check it
// serves, and the Microsoft settings that decide how it signs in.
struct IntakeIMAPSessionOptions {
    IntakeIMAPTimeLimit limit;
    std::stop_token stop;
    MicrosoftSettings microsoft = MicrosoftSettings::built();
};

class IntakeIMAPConnection {
public:
    IntakeIMAPConnection(const IntakeIMAPAccount& account, bool startTLS, IntakeIMAPSessionOptions options = {});
    ~IntakeIMAPConnection();
    IntakeIMAPConnection(const IntakeIMAPConnection&) = delete;
    IntakeIMAPConnection& operator=(const IntakeIMAPConnection&) = delete;

    void open();
    void capability();
    void login(const IntakeIMAPAccount& account);
    // The command's responses to its completion, its own tagged one last. Those that `take` takes
    // (it returns true) are handed to it as they come and not kept.
    std::vector<IntakeIMAPResponse> command(const std::vector<IntakeIMAPCommand::Part>& parts,
                                            const std::function<bool(const IntakeIMAPResponse&)>& take = {});
    IntakeIMAPResponse readResponse();

    // Implicit TLS first, STARTTLS when the server speaks plain text first; opened, not signed in.
    static std::unique_ptr<IntakeIMAPConnection> connect(const IntakeIMAPAccount& account,
                                                         IntakeIMAPSessionOptions options = {});
    // The selectable folders, without duplicates, INBOX first.
    std::vector<std::string> folders();
    // Opens the account's mailbox read-only; its UIDVALIDITY, 0 when the server gave none.
    std::int64_t examine(const IntakeIMAPAccount& account);
    // The next batch above `after` within the days given; follows examine on this connection.
    IntakeIMAPFetched fetch(std::int64_t uidValidity, std::int64_t after, const std::optional<std::string>& since,
                            const std::optional<std::string>& before);
    // LOGOUT when the link is still open, its outcome ignored.
    void logout() noexcept;

    bool isOpen() const { return link && link->isOpen(); }

    // What the responses to one command may hold: their texts, each counted with the room it
    // takes besides, and their literals.
    static constexpr std::size_t maxCommandTextBytes = 16 * 1'048'576;
    static constexpr std::size_t responseRoom = 64;
    static constexpr std::int64_t maxCommandLiteralBytes = IntakeIMAPReader::maxLiteralBytes;

    std::optional<IntakeIMAPLink> link;
    std::optional<std::string> problem;
    IntakeIMAPReader reader;
    std::int64_t count = 0;
    std::set<std::string> capabilities;

private:
    // One command (or the greeting) under way: when it began on the boot clock, and what it has
    // received so far.
    struct Exchange {
        double started = 0;
        std::uint64_t received = 0;
        std::size_t textBytes = 0;
        std::int64_t literalBytes = 0;
    };

    template <typename Operation>
    auto timed(Operation&& operation);
    void send(std::string_view bytes);
    void begin();
    void checkTime() const;
    void tally(const IntakeIMAPResponse& response);

    IntakeIMAPSessionOptions options_;
    Exchange exchange_;
};

} // namespace qor
