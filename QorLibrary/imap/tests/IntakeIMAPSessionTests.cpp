// The IMAP session, its link and the mailbox fetch against dovecot and scripted servers on
// loopback, each with the test's own CA.

#include "ImapTestServers.h"
#include "imap/IntakeIMAPConnection.h"
#include "imap/IntakeIMAPError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace qor {

// Failures show their sentences when a case fails.
void PrintTo(const IntakeIMAPError& error, std::ostream* out) {
    *out << '"' << error.errorDescription.value_or("(none)") << '"' << (error.refused ? " refused" : "");
}

namespace {

namespace fs = std::filesystem;
using testing::DovecotServer;
using testing::ScriptedPeer;
using testing::ScriptedServer;
using testing::TestCA;
using Part = IntakeIMAPCommand::Part;

// The mailbox most tests start from. A test that needs another password, folder or port changes
// its own copy. The default host takes the loopback path, where the server is accepted although
// the test certificate doesn't name 127.0.0.1.
IntakeIMAPAccount account(int port, const std::string& host = "127.0.0.1") {
    return {host, port, "anna", DovecotServer::password, "INBOX"};
}

// A short time limit, still long enough for a handshake on a busy machine: 40 checks of 50 ms.
IntakeIMAPSessionOptions quick() {
    IntakeIMAPSessionOptions options;
    // 40 × 50 ms allows two seconds without an answer. Scripts that play a silent server hold the
    // connection for five seconds, so the client's limit runs out first. Keep that margin when
    // changing either number.
    options.limit = {std::chrono::milliseconds(50), 40};
    return options;
}

// Runs the action and hands back the error it threw as a value, so that a test can compare whole
// sentences with EXPECT_EQ. An exception of another type passes through and fails the test under
// its own name.
template <typename Action>
IntakeIMAPError failure(Action&& action) {
    try {
        action();
    } catch (const IntakeIMAPError& error) {
        return error;
    }
    // Reached when nothing was thrown. The sentence matches no expected one, so an action that
    // wrongly succeeds fails the comparison and says why.
    return IntakeIMAPError(std::string("no failure"));
}

// Counts matches from every starting position, so overlapping ones count too: "aa" is found twice
// in "aaa".
std::size_t count(const std::string& text, const std::string& word) {
    std::size_t found = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++found;
    return found;
}

const std::string certificateSentence =
    "The mail server's security certificate isn't valid, so your password wasn't sent. Check the server name.";
const std::string signInSentence =
    "Couldn't sign in. Check the username and password, and use an app password if your provider asks for one.";

// One dovecot process serves all the tests of this suite, so its mailbox and its log outlast each
// test. Tests that depend on the messages call fillInbox first, and tests that count log lines
// have to allow for what earlier sessions wrote.
class DovecotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The server is built from the CA, so the CA is made first and deleted last.
        ca_ = new TestCA;
        server_ = new DovecotServer(*ca_);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete ca_;
    }

    // Empties INBOX and fills it with `number` messages.
    static void fillInbox(int number, std::size_t bodyBytes = 200) {
        // The whole maildir goes, not just the messages, because the batch test expects the UIDs
        // to begin at 1 again after each refill.
        fs::remove_all(server_->maildir());
        // A maildir consists of these three directories: a message is written in tmp, moved to
        // new, and moved on to cur once a mail program has seen it.
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(server_->maildir() / sub);
        for (int i = 1; i <= number; ++i) server_->deliver(DovecotServer::message(i, bodyBytes));
        server_->own();
    }

    // Leaves the connection signed in with no folder chosen: the caller still has to examine
    // before it fetches, and to log out if the log is to show a logout.
    static std::unique_ptr<IntakeIMAPConnection> signedIn(const IntakeIMAPAccount& mailbox) {
        auto connection = IntakeIMAPConnection::connect(mailbox);
        connection->login(mailbox);
        return connection;
    }

    // How often the log says `word`, once it says so `atLeast` times or after five seconds:
    // dovecot's log process writes a moment after the session.
    static std::size_t logged(const std::string& word, std::size_t atLeast) {
        // A steady clock keeps the wait at five seconds even if the system time is changed
        // meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The log is read once before any waiting, so `atLeast` 0 returns the present count at
        // once, which is how the batch test takes its starting values.
        std::size_t found = count(server_->log(), word);
        while (found < atLeast && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            found = count(server_->log(), word);
        }
        // After a timeout this is less than `atLeast`, so the caller's comparison fails instead of
        // the test hanging. It can also be more, which shows sessions nobody expected.
        return found;
    }

    static inline TestCA* ca_ = nullptr;
    static inline DovecotServer* server_ = nullptr;
};

// A proxy on 127.0.0.1 in front of a port, writing down what the client sends.
class LoggingProxy {
public:
    // The socket is already listening when the constructor returns, so a client may connect
    // straight away: the kernel queues it until the thread accepts.
    explicit LoggingProxy(int target) {
        port_ = testing::freeLoopbackPort();
        // Close-on-exec keeps the socket out of programs the tests start, which could otherwise
        // hold the port open.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = testing::loopbackAddress(port_);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        // Started last, since relay uses the listening socket, and also the lock and the text
        // declared after the thread; all members exist by the time the constructor's body runs.
        thread_ = std::thread([this, target] { relay(target); });
    }
    // The thread is joined before the listener is closed, because relay still polls that
    // descriptor. An idle proxy stops within about 50 ms; one with an open but silent connection
    // can take up to ten seconds.
    ~LoggingProxy() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // Returns a copy made under the lock, as relay may be appending from its own thread at the
    // same time.
    std::string sent() {
        std::lock_guard lock(lock_);
        return sent_;
    }

private:
    // One connection at a time, each to a new connection to the target.
    void relay(int target) {
        while (!stopping_) {
            pollfd incoming{listener_, POLLIN, 0};
            // The short wait lets the loop look at `stopping_` about twenty times a second; a
            // blocking accept would keep the destructor waiting for a client.
            if (::poll(&incoming, 1, 50) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = testing::loopbackAddress(target);
            ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
            char bytes[65536];
            for (;;) {
                pollfd waits[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
                // Ten seconds with nothing from either side end the connection, as does a failed
                // poll.
                if (::poll(waits, 2, 10000) <= 0) break;
                // If both sides are ready the client goes first, and the server's bytes are picked
                // up on the next turn. A hang-up or error also sets revents; recv then returns 0
                // or less and the loop ends.
                const int from = waits[0].revents ? client : server;
                const ssize_t got = ::recv(from, bytes, sizeof bytes, 0);
                if (got <= 0) break;
                ::send(from == client ? server : client, bytes, static_cast<std::size_t>(got), MSG_NOSIGNAL);
                // Just the client's direction is written down. After the TLS upgrade these bytes
                // are encrypted, so a name or password that can be found in the text was sent in
                // the clear.
                if (from == client) {
                    std::lock_guard lock(lock_);
                    sent_.append(bytes, static_cast<std::size_t>(got));
                }
            }
            ::close(client);
            ::close(server);
        }
    }

    // Set by the thread that destroys the proxy and read by relay, hence atomic.
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    int listener_ = -1;
    std::thread thread_;
    std::mutex lock_;
    std::string sent_;
};

TEST_F(DovecotTest, ReadsAMailboxOverImplicitTLSAndOverSTARTTLS) {
    fillInbox(3);
    // The account carries a port number and nothing about its kind, so connect has to find out for
    // itself whether to speak TLS at once or to upgrade.
    for (const int port : {server_->tlsPort(), server_->plainPort()}) {
        const IntakeIMAPAccount mailbox = account(port);
        auto connection = signedIn(mailbox);
        // `secure` is set on the link that was upgraded with STARTTLS, and stays null on the one
        // that spoke TLS from the start. This shows which path connect took, which the fetched
        // messages alone wouldn't.
        EXPECT_EQ(connection->link->secure != nullptr, port == server_->plainPort());
        const std::int64_t validity = connection->examine(mailbox);
        EXPECT_GT(validity, 0);
        // Starting after UID 0 asks for the whole mailbox, as UIDs begin at 1.
        const IntakeIMAPFetched fetched = connection->fetch(validity, 0, std::nullopt, std::nullopt);
        ASSERT_EQ(fetched.messages.size(), 3u);
        EXPECT_EQ(fetched.messages[1].uid, 2);
        EXPECT_EQ(fetched.messages[1].data, DovecotServer::message(2));
        EXPECT_FALSE(fetched.more);
        EXPECT_EQ(fetched.uidValidity, validity);
        connection->logout();
    }
    // These are totals, not differences as in the batch test, so they hold while no earlier test
    // in the suite has signed in to the shared server. A test placed above this one would change
    // them.
    EXPECT_EQ(logged("Login: user=<anna>", 2), 2u);
    EXPECT_EQ(logged("Logged out", 2), 2u);
}

TEST_F(DovecotTest, SendsNoPasswordBeforeSTARTTLS) {
    LoggingProxy proxy(server_->plainPort());
    const IntakeIMAPAccount mailbox = account(proxy.port());
    {
        // The inner block destroys the connection before the record is read, so the whole
        // conversation is over by then.
        auto connection = IntakeIMAPConnection::connect(mailbox);
        connection->login(mailbox);
        connection->logout();
    }
    const std::string sent = proxy.sent();
    const std::size_t startTLS = sent.find("STARTTLS\r\n");
    // Must stop the test if it fails: on an empty record, the checks below for missing words would
    // all pass without proving anything.
    ASSERT_NE(startTLS, std::string::npos);
    EXPECT_EQ(sent.substr(0, startTLS).find("LOGIN"), std::string::npos);
    // Searched in the whole record, not just before STARTTLS, so this also notices a sign-in that
    // went on in the clear after the server agreed to the upgrade.
    EXPECT_EQ(sent.find("Pa55"), std::string::npos);
    EXPECT_EQ(sent.find("anna"), std::string::npos);
}

TEST_F(DovecotTest, ChecksNamesAndPasswords) {
    // 127.0.0.2 is no loopback host by name: its certificate is checked, and the test's CA signed it.
    EXPECT_NO_THROW(signedIn(account(server_->tlsPort(), "127.0.0.2"))->logout());
    // "127.1" reaches 127.0.0.1 but is neither a loopback name nor in the certificate.
    EXPECT_EQ(failure([&] { IntakeIMAPConnection::connect(account(server_->tlsPort(), "127.1")); }),
              IntakeIMAPError(certificateSentence));
    // On the plain port the certificate arrives after STARTTLS, and a wrong name has to stop
    // connect there as well, before any login.
    EXPECT_EQ(failure([&] { IntakeIMAPConnection::connect(account(server_->plainPort(), "127.1")); }),
              IntakeIMAPError(certificateSentence));

    // The wrong password doesn't disturb connect; it is first used in login. The expected sentence
    // adds the server's own words without a response code in brackets.
    IntakeIMAPAccount wrong = account(server_->tlsPort());
    wrong.password = "not the password";
    auto connection = IntakeIMAPConnection::connect(wrong);
    EXPECT_EQ(failure([&] { connection->login(wrong); }),
              IntakeIMAPError(signInSentence + " The server said: Authentication failed."));
}

TEST_F(DovecotTest, ListsSelectableFoldersInboxFirst) {
    // Folder names travel in IMAP's modified UTF-7, so the name with "&APw-" has to come back from
    // folders() as the UTF-8 name expected below.
    for (const std::string folder : {"Archive", "inbox2", "Drafts 10", "Drafts 9", "Entw&APw-rfe", "Parent.Child"})
        server_->addFolder(folder);
    auto connection = signedIn(account(server_->tlsPort()));
    // Parent exists only as the level above Child: dovecot lists it \Noselect.
    const std::vector<std::string> expected = {"INBOX",           "Archive", "Drafts 9",    "Drafts 10",
                                               "Entw\xc3\xbcrfe", "inbox2",  "Parent.Child"};
    // The order checks three rules: INBOX leads, case is ignored ("inbox2" stands before
    // "Parent.Child"), and numbers count by value ("Drafts 9" before "Drafts 10"). Sorting by
    // bytes would reverse both of those pairs.
    EXPECT_EQ(connection->folders(), expected);
    IntakeIMAPAccount drafts = account(server_->tlsPort());
    // examine takes the name as folders() returned it, so the client has to encode it again for
    // the server.
    drafts.mailbox = "Entw\xc3\xbcrfe";
    EXPECT_GT(connection->examine(drafts), 0);
    // A folder deleted on the server is named, with where to choose another, not in the server's words.
    drafts.mailbox = "Bills";
    const IntakeIMAPError missing = failure([&] { connection->examine(drafts); });
    // `refused` tells a server that said no from one that was lost or answered badly; the endless
    // answers further down leave it false.
    EXPECT_TRUE(missing.refused) << missing.what();
    EXPECT_EQ(missing.errorDescription, "The folder \u201CBills\u201D isn't on the mail server any more. Choose "
                                        "another with Edit\u2026 on this mailbox.");
}

TEST_F(DovecotTest, FetchesInBatchesAndLeavesMessagesUnseen) {
    // The sizes sit around the limit of fifty: 51 leaves one message over, 120 ends in a part
    // batch, and 1050 is exactly 21 full batches, where the last one has to say there is no more
    // although it is full.
    struct Case {
        int messages;
        std::vector<std::size_t> batches;
    };
    for (const Case& test :
         {Case{51, {50, 1}}, Case{120, {50, 50, 20}}, Case{1050, std::vector<std::size_t>(21, 50)}}) {
        fillInbox(test.messages, 64);
        const std::size_t loginsBefore = logged("Login: user=<anna>", 0);
        const std::size_t logoutsBefore = logged("Logged out", 0);
        std::int64_t after = 0;
        std::vector<std::size_t> batches;
        std::vector<std::int64_t> uids;
        // Each batch signs in anew, so progress is carried by `after` alone and not by anything
        // the connection remembers.
        for (bool more = true; more;) {
            const IntakeIMAPAccount mailbox = account(server_->tlsPort());
            auto connection = signedIn(mailbox);
            // examine is an argument of fetch and therefore finishes first: the folder is selected
            // before the search is sent.
            const IntakeIMAPFetched fetched =
                connection->fetch(connection->examine(mailbox), after, std::nullopt, std::nullopt);
            connection->logout();
            for (const auto& message : fetched.messages) uids.push_back(message.uid);
            // An empty batch isn't entered here. It would still show in the login and logout
            // counts below, which are compared with the number of batches entered.
            if (!fetched.messages.empty()) batches.push_back(fetched.messages.size());
            // With UIDs 1 to 50 taken, this gives 50, and the next batch searches from 51.
            after = fetched.lastUID(std::ssize(fetched.messages), true);
            more = fetched.more;
        }
        EXPECT_EQ(batches, test.batches) << test.messages;
        ASSERT_EQ(uids.size(), static_cast<std::size_t>(test.messages));
        // Each UID has to be exactly one above the last, so a message skipped or fetched twice
        // between two batches is caught, even where the totals agree.
        for (std::size_t i = 0; i < uids.size(); ++i) ASSERT_EQ(uids[i], static_cast<std::int64_t>(i) + 1);
        EXPECT_EQ(logged("Login: user=<anna>", loginsBefore + batches.size()) - loginsBefore, batches.size());
        EXPECT_EQ(logged("Logged out", logoutsBefore + batches.size()) - logoutsBefore, batches.size());
        // BODY.PEEK and EXAMINE set no \Seen flag.
        const IntakeIMAPAccount mailbox = account(server_->tlsPort());
        auto connection = signedIn(mailbox);
        connection->examine(mailbox);
        // Asked over a fresh connection, so the answer comes from what the server has stored.
        std::vector<std::int64_t> unseen;
        for (const auto& response :
             connection->command({Part::atom("UID"), Part::atom("SEARCH"), Part::atom("UNSEEN")}))
            if (auto found = IntakeIMAPResponse::searchUIDs(response.text)) unseen = *found;
        EXPECT_EQ(unseen.size(), uids.size());
    }
    // Above the highest UID, the server answers with that UID; it is dropped.
    const IntakeIMAPAccount mailbox = account(server_->tlsPort());
    // In IMAP "*" stands for the highest UID and a range may be written either way round, so
    // 1051:* means 1050 to 1051 and finds message 1050 again.
    auto connection = signedIn(mailbox);
    const IntakeIMAPFetched none = connection->fetch(connection->examine(mailbox), 1050, std::nullopt, std::nullopt);
    EXPECT_TRUE(none.messages.empty());
    EXPECT_FALSE(none.more);
    // With nothing fetched, the position stays where it was instead of falling back to 0.
    EXPECT_EQ(none.lastUID(0, true), 1050);
}

TEST_F(DovecotTest, SeesANewUIDValidity) {
    fillInbox(2);
    const IntakeIMAPAccount mailbox = account(server_->tlsPort());
    server_->renumberInbox(4000);
    // The connection is a temporary that ends with this statement, so no session is open while the
    // mailbox is renumbered below.
    EXPECT_EQ(signedIn(mailbox)->examine(mailbox), 4000);
    server_->renumberInbox(5000);
    auto connection = signedIn(mailbox);
    EXPECT_EQ(connection->examine(mailbox), 5000);
    // A new UIDVALIDITY makes remembered UIDs meaningless, so reading starts from 0 again and
    // finds both messages.
    EXPECT_EQ(connection->fetch(5000, 0, std::nullopt, std::nullopt).messages.size(), 2u);
}

// Only the CA is shared here. Each test starts its own servers, as a script plays one particular
// conversation.
class ScriptedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ca_ = new TestCA; }
    static void TearDownTestSuite() { delete ca_; }

    static inline TestCA* ca_ = nullptr;
};

// Names the capabilities in the greeting itself, so the client needn't ask for them. The scripts
// rely on that: the first line they receive is the command under test, tagged E1.
const std::string greeting = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n";

TEST_F(ScriptedTest, FailsPlainlyOnBrokenServers) {
    struct Case {
        const char* name;
        ScriptedServer::Script script;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a BYE during a command",
         [](ScriptedPeer& peer) {
             peer.send(greeting);
             peer.expect("NOOP");
             // The untagged EXISTS before the BYE is a normal part of an answer and must not end
             // the command; the text of the BYE becomes the error.
             peer.send("* 3 EXISTS\r\n* BYE [UNAVAILABLE] Shutting down\r\n");
         },
         "[UNAVAILABLE] Shutting down"},
        {"silence",
         [](ScriptedPeer& peer) {
             peer.send(greeting);
             peer.expect("NOOP");
             // Keeps the connection open past the client's two seconds. Returning here would close
             // it and produce the sentence for a closed connection instead.
             peer.line(5000);
         },
         "The mail server didn't answer in time. Check the server name and port, then try again."},
        {"a line without end",
         [](ScriptedPeer& peer) {
             peer.send(greeting);
             peer.expect("NOOP");
             // Two bytes more than a line may hold, with no line end, so the reader has to give up
             // on length alone.
             peer.send("* " + std::string(IntakeIMAPReader::maxLineBytes, 'x'));
             peer.line(5000);
         },
         "The mail server sent a line too long to read."},
        {"a literal too large",
         [](ScriptedPeer& peer) {
             peer.send(greeting);
             peer.expect("NOOP");
             // One byte above 256 MiB (268,435,456). No byte of the literal follows, so the client
             // has to refuse on the announced size, before it makes room or waits.
             peer.send("* 1 FETCH (UID 1 BODY[] {268435457}\r\n");
             peer.line(5000);
         },
         "The mail server sent a message too large to read."},
        {"a closed connection",
         [](ScriptedPeer& peer) {
             peer.send(greeting);
             // The script ends once the command is read, and the connection closes with it.
             peer.expect("NOOP");
         },
         "The mail server closed the connection."},
    };
    for (const Case& test : cases) {
        ScriptedServer server(*ca_, test.script);
        // Built and opened by hand, not through connect(), so the short limits apply and a failure
        // is known to come from the command and not from opening.
        IntakeIMAPConnection connection(account(server.port()), false, quick());
        connection.open();
        EXPECT_EQ(failure([&] { connection.command({Part::atom("NOOP")}); }), IntakeIMAPError(test.message))
            << test.name;
        EXPECT_TRUE(server.notes().empty()) << test.name;
    }
}

// A connection that fails after a good handshake, when the password may have gone already: no
// word of the certificate, nor of a password kept back.
TEST_F(ScriptedTest, AConnectionLostAfterTheHandshakeSaysSo) {
    const std::string brokeOff = "The connection to the mail server broke off. Try again in a few minutes.";
    struct Case {
        const char* name;
        ScriptedServer::Script script;
        std::string message;
    };
    // Makes a script that kills its own server process. SIGKILL leaves no time for a TLS goodbye,
    // so the client sees just what the kernel does with the socket: a reset if data was still
    // unread, an ordinary end of stream otherwise.
    const auto killedWhen = [](bool readFirst) {
        return [readFirst](ScriptedPeer& peer) {
            peer.send(greeting);
            // The server dies with the command unread (the kernel resets the connection) or read.
            if (readFirst) {
                peer.line();
            } else {
                // Waits until the command has arrived but leaves it in the socket; that unread
                // data is what turns the close into a reset.
                pollfd wait{peer.fd(), POLLIN, 0};
                ::poll(&wait, 1, 10000);
            }
            ::kill(::getpid(), SIGKILL);
        };
    };
    const std::vector<Case> cases = {
        {"a record that doesn't decrypt",
         [](ScriptedPeer& peer) {
             peer.send(greeting);
             peer.expect("NOOP");
             // The header's last two bytes, 0x0020, announce 32 bytes, as many as follow, so the
             // client receives a complete record and fails on decrypting it. The length 5 is given
             // because the header contains a zero byte, which would end the string early. The
             // record goes to the raw socket, past the server's TLS.
             const std::string record = std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, '\x5a');
             ::send(peer.fd(), record.data(), record.size(), MSG_NOSIGNAL);
             peer.line(5000);
         },
         brokeOff},
        {"killed with the command unread", killedWhen(false), brokeOff},
        {"killed after reading the command", killedWhen(true), "The mail server closed the connection."},
    };
    for (const Case& test : cases) {
        // Servers that kill themselves run in a process of their own, as this user.
        ScriptedServer server(*ca_, test.script, false, ::geteuid());
        IntakeIMAPConnection connection(account(server.port()), false, quick());
        connection.open();
        EXPECT_EQ(failure([&] { connection.command({Part::atom("NOOP")}); }), IntakeIMAPError(test.message))
            << test.name;
    }
}

// The peak of this process's resident memory since the last reset, in KiB.
long peakKiB(bool reset = false) {
    // Writing 5 to clear_refs sets the peak back to the present use. The temporary stream closes
    // at the end of the statement, so the reset has happened before status is read.
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    // From a line like "VmHWM:   5120 kB", substr drops the six characters of the label, and stol
    // skips the blanks and stops before the unit: 5120.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

// The address sanitizer's redzones, shadow and quarantine come on top of what the client holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr long sanitizedMemory = 4;
#else
// Multiplies the 64 MiB allowance of the memory test: 64 MiB in a plain build, 256 MiB under the
// sanitizer.
constexpr long sanitizedMemory = 1;
#endif

// Whether the client has closed its end, waiting at most `milliseconds` to see.
bool clientGone(ScriptedPeer& peer, int milliseconds) {
    // POLLRDHUP ignores data that is merely waiting to be read. poll also reports a reset unasked,
    // so that counts as gone too; a timeout doesn't.
    pollfd wait{peer.fd(), POLLRDHUP, 0};
    return ::poll(&wait, 1, milliseconds) > 0;
}

// Servers that answer one command without end: lines that never stop, a trickle of bytes, one
// response of many literals. Each command fails with a sentence within bounds on memory, and the
// connection is closed rather than left for a LOGOUT to wait on.
TEST_F(ScriptedTest, BoundsWhatTheAnswerToOneCommandMayTake) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPeer&, const std::string& tag)> answer;
        std::string message;
    };
    const std::string tooMuch = IntakeIMAPReader::tooMuch;
    const std::vector<Case> cases = {
        {"an endless LIST",
         [](ScriptedPeer& peer, const std::string& tag) {
             std::string lines;
             for (int i = 0; i < 1000; ++i)
                 lines += "* LIST (\\HasNoChildren) \"/\" \"Ordner " + std::to_string(i) + "\"\r\n";
             // Looks for a closed client before each block of 1000 lines. The ceiling of 256 MiB
             // ends the script for a client that goes on reading.
             for (std::size_t sent = 0; sent < (std::size_t{256} << 20) && !clientGone(peer, 0); sent += lines.size())
                 peer.send(lines);
             // A client that swallowed everything gets a proper completion, so folders() succeeds
             // and the test reports "no failure" instead of hanging.
             peer.send(tag + " OK done\r\n");
         },
         tooMuch},
        {"a byte every 0.2 s",
         [](ScriptedPeer& peer, const std::string& tag) {
             const std::string lines = "* LIST () \"/\" INBOX\r\n* LIST () \"/\" Archiv\r\n";
             // The wait inside clientGone sets the pace. A byte every 200 ms keeps the two-second
             // silence limit from running out, so a separate limit on the whole answer has to act.
             // The two lines are 43 bytes, sent four times: 172 bytes, or about 34 seconds at
             // most.
             for (std::size_t at = 0; at < lines.size() * 4 && !clientGone(peer, 200); ++at)
                 peer.send(lines.substr(at % lines.size(), 1));
             peer.send(tag + " OK done\r\n");
         },
         "The mail server is sending its answer too slowly. Try again later."},
        {"a LIST of many literals",
         [](ScriptedPeer& peer, const std::string& tag) {
             std::string response = "* LIST () \"/\" ";
             // The literals hold just 100,000 bytes together, far below what a single one may
             // have, so a limit on literal size alone wouldn't stop this answer; what adds up is
             // the cost of each piece.
             for (int i = 0; i < 100'000; ++i) response += "{1}\r\nA ";
             peer.send(response + "\r\n" + tag + " OK done\r\n");
         },
         tooMuch},
        {"literals too large together",
         [](ScriptedPeer& peer, const std::string& tag) {
             // The second literal is exactly the largest size allowed, and would pass alone. With
             // the one byte before it the response comes to 268,435,457, one too many, so sizes
             // have to be added up across a response.
             peer.send("* LIST () \"/\" {1}\r\nA {268435456}\r\n");
             // Sends none of the announced bytes and waits for the client to leave, for longer
             // than its silence limit.
             clientGone(peer, 10'000);
             peer.send(tag + " OK done\r\n");
         },
         tooMuch},
    };
    for (const Case& test : cases) {
        ScriptedServer server(*ca_, [&](ScriptedPeer& peer) {
            peer.send(greeting);
            test.answer(peer, peer.expect("LIST \"\" \"*\""));
        });
        IntakeIMAPConnection connection(account(server.port()), false, quick());
        connection.open();
        // Resets the peak just before the command, so the difference below is what this answer
        // cost and not what an earlier case or test once used.
        const long before = peakKiB(true);
        const IntakeIMAPError error = failure([&] { connection.folders(); });
        EXPECT_EQ(error.errorDescription, test.message) << test.name;
        EXPECT_FALSE(error.refused) << test.name;
        EXPECT_LT(peakKiB() - before, 64 * 1024 * sanitizedMemory) << test.name;
        EXPECT_FALSE(connection.isOpen()) << test.name << ": the stream stopped mid-answer, so no LOGOUT waits on it";
        EXPECT_TRUE(server.notes().empty()) << test.name;
    }
}

TEST_F(ScriptedTest, RefusesBadGreetingsPortsAndPlainText) {
    struct Case {
        const char* name;
        std::string greeting;
        bool plain;
        std::string message;
    };
    const std::string notAMailServer = "That server doesn't answer like a mail server. Check the server name and port.";
    // PREAUTH is a valid IMAP greeting for a session already signed in, yet it is refused like a
    // BYE or a web server's reply. In the last two cases the server is a mail server that can't
    // take the password safely, and each gets its own sentence.
    const std::vector<Case> cases = {
        {"PREAUTH", "* PREAUTH [CAPABILITY IMAP4rev1] hi\r\n", false, notAMailServer},
        {"BYE", "* BYE go away\r\n", false, notAMailServer},
        {"web server", "HTTP/1.1 400 Bad Request\r\n", false, notAMailServer},
        {"no STARTTLS", greeting, true,
         "This mail server doesn't offer an encrypted connection, so your password wasn't sent. Check the server "
         "name and port (usually 993)."},
        {"LOGINDISABLED", "* OK [CAPABILITY IMAP4rev1 LOGINDISABLED] hi\r\n", false,
         "The mail server won't take a password on this port. Check the port (usually 993)."},
    };
    for (const Case& test : cases) {
        ScriptedServer server(
            *ca_,
            [&](ScriptedPeer& peer) {
                // After the greeting, a line that begins with E is taken for a tagged command,
                // since the client's tags are E1, E2 and so on. Such a line is noted and fails the
                // case.
                peer.send(test.greeting);
                // The implicit-TLS attempt on a plain server sends a handshake, not a line.
                if (const auto line = peer.line(1000); line && line->starts_with("E")) server.note(*line);
            },
            test.plain);
        const IntakeIMAPAccount mailbox = account(server.port());
        // connect and login run as one action, because the case only fixes which sentence the user
        // sees and that nothing was sent, not which of the two steps refuses.
        const IntakeIMAPError error = failure([&] { IntakeIMAPConnection::connect(mailbox, quick())->login(mailbox); });
        EXPECT_EQ(error, IntakeIMAPError(test.message)) << test.name;
        // Nothing was sent after the greeting, least of all a password.
        EXPECT_TRUE(server.notes().empty()) << test.name << ": " << server.notes().front();
    }
    // The port is a 64-bit number and has to be checked before it is narrowed: cut to 16 bits,
    // 70000 would become 4464, a valid port.
    for (const std::int64_t port : {0, 70000, -1}) {
        IntakeIMAPAccount mailbox = account(1);
        mailbox.port = port;
        EXPECT_EQ(failure([&] { IntakeIMAPConnection::connect(mailbox); }),
                  IntakeIMAPError(std::string("The port must be a number from 1 to 65535.")));
    }
    // Nothing listens on a port just found free, so the connection is refused at once. The next
    // check uses the reserved ending .invalid, which no name server resolves.
    EXPECT_EQ(failure([&] { IntakeIMAPConnection::connect(account(testing::freeLoopbackPort())); }),
              IntakeIMAPError(std::string("Couldn't reach the mail server. Check the server name and port, and that "
                                          "this computer is online.")));
    EXPECT_EQ(failure([&] { IntakeIMAPConnection::connect(account(993, "no-such-host.invalid")); }),
              IntakeIMAPError(std::string("No mail server has that name. Check its spelling.")));
}

TEST_F(ScriptedTest, UpgradesWithSTARTTLSAndTagsInOrder) {
    // The script needs the server's TLS context, but is itself an argument of the server's
    // constructor. The pointer bridges that: it is filled in right after construction, before any
    // client connects.
    ScriptedServer* running = nullptr;
    ScriptedServer server(
        *ca_,
        [&](ScriptedPeer& peer) {
            peer.send("* OK hi\r\n");
            const std::string first = peer.expect("CAPABILITY");
            // LOGINDISABLED holds for the unencrypted stage. The client has to drop this list at
            // the upgrade and ask again, or it would refuse to sign in.
            peer.send("* CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED\r\n" + first + " OK done\r\n");
            const std::string second = peer.expect("STARTTLS");
            // What comes after the completion and before the switch must never be read.
            peer.send(second + " OK begin\r\n* 99 EXISTS\r\n");
            peer.startTLS(running->context());
            const std::string third = peer.expect("CAPABILITY");
            peer.send("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n" + third + " OK done\r\n");
            // The name is sent quoted and the password as a literal: the client announces 21 bytes
            // and waits for the "+" before it sends them. A server that refuses first doesn't get
            // the password.
            const std::string fourth = peer.expect("LOGIN \"anna\" {21}");
            running->note(first + second + third + fourth);
            peer.send("+ go on\r\n");
            if (const auto password = peer.line()) running->note(*password);
            // An untagged line before the completion must not be mistaken for the result of the
            // login.
            peer.send("* 98 EXISTS\r\n" + fourth + " OK welcome\r\n");
        },
        true);
    running = &server;
    IntakeIMAPAccount mailbox = account(server.port());
    auto connection = IntakeIMAPConnection::connect(mailbox);
    EXPECT_FALSE(connection->capabilities.contains("LOGINDISABLED"));
    connection->login(mailbox);
    // The tags run on across the upgrade without starting again at E1. The second note is the
    // password line, which carries no tag.
    const std::vector<std::string> expected = {"E1E2E3E4", DovecotServer::password};
    EXPECT_EQ(server.notes(), expected);
}

TEST_F(ScriptedTest, ReportsSignInRefusals) {
    struct Case {
        std::string completion;
        std::string message;
    };
    // The response code in brackets is cut from the server's words. If that leaves nothing, as
    // with [ALERT], the sentence stands alone; a completion without any text is quoted whole, tag
    // included. BAD is treated like NO.
    const std::vector<Case> cases = {
        {" NO [AUTHENTICATIONFAILED] Invalid credentials", signInSentence + " The server said: Invalid credentials"},
        {" NO", signInSentence + " The server said: E1 NO"},
        {" NO [ALERT]", signInSentence},
        {" BAD no", signInSentence + " The server said: no"},
    };
    for (const Case& test : cases) {
        ScriptedServer server(*ca_, [&](ScriptedPeer& peer) {
            peer.send(greeting);
            const std::string tag = peer.expect("LOGIN \"anna\" {21}");
            peer.send(tag + test.completion + "\r\n");
            // Listens half a second longer for a password sent in spite of the refusal.
            if (const auto line = peer.line(500)) server.note(*line);
        });
        IntakeIMAPConnection connection(account(server.port()), false, quick());
        connection.open();
        EXPECT_EQ(failure([&] { connection.login(account(server.port())); }), IntakeIMAPError(test.message))
            << test.completion;
        // The refusal came instead of the continuation: the password was never sent.
        EXPECT_TRUE(server.notes().empty());
    }
}

TEST_F(ScriptedTest, SignsInToMicrosoftWithXOAuth2) {
    ScriptedServer server(*ca_, [&](ScriptedPeer& peer) {
        peer.send(greeting);
        const std::string tag = peer.expect("AUTHENTICATE XOAUTH2 dXNlcj1hbm5hAWF1dGg9QmVhcmVyIGFjY2Vzcy10b2tlbgEB");
        // This continuation carries the refusal. The client has to answer it with an empty line
        // before the server sends its tagged NO; without that answer both sides would wait.
        peer.send("+ eyJzdGF0dXMiOiI0MDAifQ==\r\n");
        // The brackets make an empty line visible: "answer []" means it came, and no note at all
        // means it didn't.
        if (const auto line = peer.line()) server.note("answer [" + *line + "]");
        peer.send(tag + " NO [AUTHENTICATIONFAILED] Invalid token\r\n");
    });
    IntakeIMAPSessionOptions options = quick();
    // The mail host is "localhost" here and "LOCALHOST" in the account, so the match that selects
    // XOAUTH2 over LOGIN has to ignore case.
    options.microsoft = {"client-1", "localhost", "https://127.0.0.1", "https://outlook.example"};
    IntakeIMAPAccount mailbox = account(server.port(), "LOCALHOST");
    // For such a mailbox the password field carries the access token.
    mailbox.password = "access-token";
    IntakeIMAPConnection connection(mailbox, false, options);
    connection.open();
    // Unlike a refused password, this sentence leaves out the server's words and sends the user to
    // sign in again.
    EXPECT_EQ(failure([&] { connection.login(mailbox); }),
              IntakeIMAPError(
                  std::string("Microsoft signed this mailbox out. Choose Edit, then Sign in with Microsoft again.")));
    EXPECT_EQ(server.notes(), std::vector<std::string>{"answer []"});
}

TEST_F(ScriptedTest, StopsABatchAtARefusedOrEmptyFetch) {
    struct Case {
        std::string third;
        std::size_t fetched;
        std::optional<IntakeIMAPFetched::Refused> refused;
        std::optional<std::string> failure;
    };
    // What happens to the two messages already fetched depends on the third answer. A plain NO
    // keeps them and reports UID 30 as refused; an OK without a body keeps them and reports
    // nothing. [UNAVAILABLE] or silence fails the whole fetch, and no messages come back.
    const std::vector<Case> cases = {
        {" NO Message is too big", 2, IntakeIMAPFetched::Refused{30, "Message is too big"}, std::nullopt},
        {" OK no body", 2, std::nullopt, std::nullopt},
        {" NO [UNAVAILABLE] Later", 0, std::nullopt, "[UNAVAILABLE] Later"},
        {"", 0, std::nullopt, "The mail server didn't answer in time. Check the server name and port, then try again."},
    };
    for (const Case& test : cases) {
        ScriptedServer server(*ca_, [&](ScriptedPeer& peer) {
            peer.send(greeting);
            std::string tag = peer.expect("UID SEARCH UID 8:*");
            // The results come unsorted and over two lines, with 7 below the range asked for. The
            // client has to join and sort them and drop 7, which leaves 10, 20, 30 and 40.
            peer.send("* SEARCH 30 10 20 7\r\n* SEARCH 40\r\n" + tag + " OK done\r\n");
            for (const int uid : {10, 20}) {
                tag = peer.expect("UID FETCH " + std::to_string(uid) + " (UID BODY.PEEK[])");
                const std::string body = "Subject: " + std::to_string(uid) + "\r\n\r\nHi\r\n";
                peer.send("* 1 FETCH (UID " + std::to_string(uid) + " BODY[] {" + std::to_string(body.size()) +
                          "}\r\n" + body + ")\r\n" + tag + " OK done\r\n");
            }
            tag = peer.expect("UID FETCH 30 (UID BODY.PEEK[])");
            if (test.third.empty()) {
                peer.line(5000);
                return;
            }
            // The untagged FETCH names the UID but holds no body, so a response for the right
            // message isn't enough to count as fetched.
            peer.send("* 1 FETCH (UID 30 FLAGS ())\r\n" + tag + test.third + "\r\n");
            // Waits a moment for a request for UID 40, which would show that the batch went on
            // past the message it should stop at.
            if (const auto line = peer.line(300)) server.note(*line);
        });
        IntakeIMAPConnection connection(account(server.port()), false, quick());
        connection.open();
        if (test.failure) {
            EXPECT_EQ(failure([&] { connection.fetch(9, 7, std::nullopt, std::nullopt); }),
                      IntakeIMAPError(*test.failure));
            continue;
        }
        const IntakeIMAPFetched fetched = connection.fetch(9, 7, std::nullopt, std::nullopt);
        ASSERT_EQ(fetched.messages.size(), test.fetched) << test.third;
        EXPECT_EQ(fetched.messages[1].data, "Subject: 20\r\n\r\nHi\r\n");
        EXPECT_TRUE(fetched.more);
        EXPECT_EQ(fetched.refused, test.refused);
        // The position stays at 20, not at 30, so the next batch tries the third message again.
        EXPECT_EQ(fetched.lastUID(2, false), 20);
        // The batch stopped there: nothing was asked for UID 40.
        EXPECT_TRUE(server.notes().empty()) << server.notes().front();
    }
}

// A server may list a UID more than once and list far more than a batch takes: a batch fetches the
// lowest fifty above the last one seen, each once, and leaves the rest for the next.
TEST_F(ScriptedTest, ABatchFetchesTheLowestListedUIDsOnceEach) {
    // The high UIDs come first and in falling order, 119,943 of them, so a client that kept the
    // first fifty it read would choose the wrong ones.
    std::string many = "* SEARCH";
    for (int uid = 120'000; uid >= 58; --uid) many += " " + std::to_string(uid);
    std::string low = "* SEARCH";
    // 57 down to 8 are exactly the fifty expected, each listed twice. The tail adds more repeats,
    // then values to be dropped: 5 and 7 aren't above the last UID seen, -1 is no UID and x is no
    // number.
    for (int uid = 57; uid >= 8; --uid) low += " " + std::to_string(uid) + " " + std::to_string(uid);
    low += " 8 9 10 5 7 -1 x";
    ScriptedServer server(*ca_, [&](ScriptedPeer& peer) {
        peer.send(greeting);
        std::string tag = peer.expect("UID SEARCH UID 8:*");
        peer.send(many + "\r\n" + low + "\r\n" + tag + " OK done\r\n");
        while (const auto asked = peer.line(10'000)) {
            const std::size_t at = asked->find("UID FETCH ");
            if (at == std::string::npos) return;
            // Cuts the UID out of the request. In "E2 UID FETCH 8 (UID BODY.PEEK[])" the match is
            // at 3, so the UID starts at 13 and ends before the blank at 14: "8".
            const std::string uid = asked->substr(at + 10, asked->find(' ', at + 10) - at - 10);
            server.note(uid);
            const std::string body = "Subject: " + uid + "\r\n\r\nHi\r\n";
            peer.send("* 1 FETCH (UID " + uid + " BODY[] {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\n" +
                      asked->substr(0, asked->find(' ')) + " OK done\r\n");
        }
    });
    IntakeIMAPConnection connection(account(server.port()), false, quick());
    connection.open();
    const IntakeIMAPFetched fetched = connection.fetch(9, 7, std::nullopt, std::nullopt);
    std::vector<std::string> expected;
    for (int uid = 8; uid <= 57; ++uid) expected.push_back(std::to_string(uid));
    // The notes hold each UID in the order it was asked for, so this proves both that none was
    // requested twice and that the lowest came first.
    EXPECT_EQ(server.notes(), expected);
    ASSERT_EQ(fetched.messages.size(), 50u);
    EXPECT_EQ(fetched.messages.front().uid, 8);
    EXPECT_EQ(fetched.messages.back().uid, 57);
    EXPECT_TRUE(fetched.more);
}

TEST_F(ScriptedTest, TrustsALoopbackServerOnlyWhenItIsThisUsers) {
    // Gives the greeting and then waits a second, so that the connection is still up while the
    // client looks at who owns it.
    const auto serve = [](ScriptedPeer& peer) {
        peer.send(greeting);
        peer.line(1000);
    };
    ScriptedServer mine(*ca_, serve);
    // The certificate names localhost and 127.0.0.2, not 127.0.0.1: only the loopback trust takes it.
    EXPECT_NO_THROW(IntakeIMAPConnection::connect(account(mine.port(), "127.0.0.1"), quick()));
    if (::geteuid() != 0) GTEST_SKIP() << "another user's server needs root to start";
    // Runs under another user id, which root alone may switch to. Greeting and certificate are the
    // same as before, so the owner is the one thing that can make the difference.
    ScriptedServer theirs(*ca_, serve, false, 65534);
    EXPECT_EQ(failure([&] { IntakeIMAPConnection::connect(account(theirs.port(), "127.0.0.1"), quick()); }),
              IntakeIMAPError(std::string("The mail server on this computer belongs to another user, so your password "
                                          "wasn't sent. Check the port.")));
}

// A batch holds up to fifty messages, and each may be as large as a message may be: a batch ends
// once the messages it holds come to that much, and the next batch goes on after them.
TEST_F(ScriptedTest, ABatchEndsOnceItsMessagesComeToTheLargestAMessageMayBe) {
    // 130 MiB plus an 18-byte header is 136,314,898 bytes. One such message is below the limit of
    // 268,435,456, and two are 272,629,796, above it, so the batch has to end after the second.
    const std::string body = "Subject: large\r\n\r\n" + std::string(130 << 20, 'x');
    ScriptedServer server(*ca_, [&](ScriptedPeer& peer) {
        peer.send(greeting);
        std::string tag = peer.expect("UID SEARCH UID 8:*");
        peer.send("* SEARCH 10 11 12\r\n" + tag + " OK done\r\n");
        for (const int uid : {10, 11, 12}) {
            // A minute's patience, since the client takes in a whole message before it asks for
            // the next. When the batch ends after UID 11 no third request comes, and the script
            // returns.
            const auto asked = peer.line(60'000);
            if (!asked || asked->find("UID FETCH " + std::to_string(uid) + " ") == std::string::npos) {
                if (asked) server.note(*asked);
                return;
            }
            tag = asked->substr(0, asked->find(' '));
            peer.send("* 1 FETCH (UID " + std::to_string(uid) + " BODY[] {" + std::to_string(body.size()) + "}\r\n");
            // Sent on its own, so that no second string of 130 MiB has to be put together with the
            // lines around it.
            peer.send(body);
            peer.send(")\r\n" + tag + " OK done\r\n");
        }
    });
    // Uses the default limits and not quick(), which is meant for short scripted answers and not
    // for hundreds of megabytes.
    IntakeIMAPConnection connection(account(server.port()), false, {});
    connection.open();
    const IntakeIMAPFetched fetched = connection.fetch(9, 7, std::nullopt, std::nullopt);
    ASSERT_EQ(fetched.messages.size(), 2u);
    EXPECT_EQ(fetched.messages[1].uid, 11);
    EXPECT_EQ(fetched.messages[1].data.size(), body.size());
    // UID 12 is still waiting, and as the position is 11 the next batch begins with it.
    EXPECT_TRUE(fetched.more);
    EXPECT_EQ(fetched.lastUID(2, false), 11);
}
} // namespace
} // namespace qor
