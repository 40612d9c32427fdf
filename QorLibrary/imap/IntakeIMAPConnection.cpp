/*
 * Runs an IMAP session over a link as a series of exchanges, the greeting first and then one
 * tagged command after another. command writes the chunks and collects answers through
 * readResponse, which feeds received bytes to the reader until it yields a whole response. Every
 * send and receive passes through timed, which watches for a stop, for silence and for a slow
 * answer, while tally bounds what one exchange may hold. The exchange state is shared and reset by
 * begin, so commands can't overlap. open has to succeed before login, because it fills the
 * capabilities and secures a plain link.
 */
#include "imap/IntakeIMAPConnection.h"

#include "imap/IntakeIMAPError.h"

#include <time.h>

namespace qor {

namespace {

using Part = IntakeIMAPCommand::Part;

// Seconds on the clock that keeps counting while the computer sleeps.
double bootSeconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The text after a leading response code in square brackets and the white space after it.
std::string withoutResponseCode(const std::string& text) {
    // "[AUTHENTICATIONFAILED] Bad password" becomes "Bad password". A bracket that never closes
    // leaves the text as it is, and a code with nothing after it gives an empty string.
    if (!text.starts_with('[')) return text;
    const std::size_t close = text.find(']');
    if (close == std::string::npos) return text;
    const std::size_t rest = text.find_first_not_of(" \t", close + 1);
    return rest == std::string::npos ? std::string() : text.substr(rest);
}

} // namespace

// A port out of range doesn't throw here: it is kept in problem, link stays empty, and open
// reports it. The check comes before the port is narrowed to int.
IntakeIMAPConnection::IntakeIMAPConnection(const IntakeIMAPAccount& account, bool startTLS,
                                           IntakeIMAPSessionOptions options)
    : options_(std::move(options)) {
    if (account.port < 1 || account.port > 65535) {
        problem = "The port must be a number from 1 to 65535.";
        return;
    }
    const int port = static_cast<int>(account.port);
    link = startTLS ? IntakeIMAPLink::startTLSLink(account, port) : IntakeIMAPLink::tlsLink(account, port);
}

IntakeIMAPConnection::~IntakeIMAPConnection() {
    if (link) link->cancel();
}

// Runs one link operation with a tick that can end the wait by throwing. The counter is per
// operation and starts at 1, so with the default limit the 240th tick of 250 ms fails it after 60
// seconds. Transport errors leave as IntakeIMAPError; a stop passes through as
// IntakeIMAPCancelled.
template <typename Operation>
auto IntakeIMAPConnection::timed(Operation&& operation) {
    if (!link) throw IntakeIMAPError(problem.value_or("No connection."));
    int counter = 1;
    const IntakeIMAPTick tick{options_.limit.interval, [&] {
                                  if (options_.stop.stop_requested()) throw IntakeIMAPCancelled();
                                  if (counter >= options_.limit.checks)
                                      throw IntakeIMAPError("The mail server didn't answer in time. Check the server "
                                                            "name and port, then try again.");
                                  ++counter;
                                  checkTime();
                              }};
    // Checked before the operation as well, so that a stop or an overrun is noticed even when data
    // keeps arriving and no tick comes.
    if (options_.stop.stop_requested()) throw IntakeIMAPCancelled();
    checkTime();
    try {
        return operation(tick);
    } catch (const IntakeNetworkError& error) {
        throw IntakeIMAPError::network(error);
    }
}

void IntakeIMAPConnection::send(std::string_view bytes) {
    timed([&](const IntakeIMAPTick& tick) { link->send(bytes, tick); });
}

void IntakeIMAPConnection::begin() { exchange_ = Exchange{bootSeconds()}; }

// The time allowed grows with the bytes received: by default 60 seconds, plus 64 more once 1 MiB
// has come in. The lower bound of 1 keeps a rate of 0 from dividing by zero.
void IntakeIMAPConnection::checkTime() const {
    const std::chrono::duration<double> wait = options_.limit.interval * options_.limit.checks;
    const double allowed =
        wait.count() + static_cast<double>(exchange_.received) /
                           static_cast<double>(std::max<std::uint64_t>(options_.limit.bytesPerSecond, 1));
    if (bootSeconds() - exchange_.started > allowed)
        throw IntakeIMAPError("The mail server is sending its answer too slowly. Try again later.");
}

void IntakeIMAPConnection::tally(const IntakeIMAPResponse& response) {
    // Each response and each literal adds 64 bytes to the count, so a flood of tiny ones reaches
    // the bound too: 100 bytes of text with one literal counts as 228.
    exchange_.textBytes += response.text.size() + responseRoom * (1 + response.literals.size());
    for (const std::string& literal : response.literals) exchange_.literalBytes += std::ssize(literal);
    if (exchange_.textBytes > maxCommandTextBytes || exchange_.literalBytes > maxCommandLiteralBytes)
        throw IntakeIMAPError(IntakeIMAPReader::tooMuch);
}

void IntakeIMAPConnection::open() {
    if (problem) throw IntakeIMAPError(*problem);
    begin();
    const IntakeIMAPResponse greeting = readResponse();
    if (IntakeIMAPResponse::tag(greeting.text) != "*" || IntakeIMAPResponse::status(greeting.text) != "OK")
        throw IntakeIMAPError("That server doesn't answer like a mail server. Check the server name and port.");
    capabilities = IntakeIMAPResponse::capabilities(greeting.text).value_or(std::set<std::string>{});
    // A greeting may carry the capability list itself; only without one is it worth a command.
    if (capabilities.empty()) capability();
    if (!link->secure) return;
    if (!capabilities.contains("STARTTLS"))
        throw IntakeIMAPError("This mail server doesn't offer an encrypted connection, so your password wasn't "
                              "sent. Check the server name and port (usually 993).");
    // command throws unless the server completes with OK, so the switch to TLS below never starts
    // on a refusal.
    command({Part::atom("STARTTLS")});
    link->secure();
    // Nothing that arrived before the switch may be read after it.
    reader = IntakeIMAPReader();
    // The list learned in plain text could have been altered on the way, so it is asked for again
    // under TLS.
    capability();
}

void IntakeIMAPConnection::capability() {
    std::set<std::string> found;
    // The first response that carries a list wins; when none does, the old set is replaced by an
    // empty one.
    for (const IntakeIMAPResponse& response : command({Part::atom("CAPABILITY")}))
        if (auto names = IntakeIMAPResponse::capabilities(response.text)) {
            found = std::move(*names);
            break;
        }
    capabilities = std::move(found);
}

void IntakeIMAPConnection::login(const IntakeIMAPAccount& account) {
    // For these accounts the password field holds an access token, so LOGIN is never tried, not
    // even after a failure.
    if (options_.microsoft.isMicrosoftHost(account.host) && !options_.microsoft.clientID.empty()) {
        try {
            command(IntakeIMAPCommand::xoauth2(account.username, account.password));
        } catch (const IntakeIMAPError&) {
            throw IntakeIMAPError("Microsoft signed this mailbox out. Choose Edit, then Sign in with Microsoft again.");
        }
        return;
    }
    // Asked before LOGIN is written, since afterwards the password would already have travelled.
    if (capabilities.contains("LOGINDISABLED"))
        throw IntakeIMAPError("The mail server won't take a password on this port. Check the port (usually 993).");
    try {
        // String parts let spaces, quotes and non-ASCII characters in the name or password arrive
        // intact.
        command({Part::atom("LOGIN"), Part::string(account.username), Part::string(account.password)});
    } catch (const IntakeIMAPError& error) {
        const std::string said = withoutResponseCode(error.errorDescription.value_or(""));
        std::string text =
            "Couldn't sign in. Check the username and password, and use an app password if your provider asks for one.";
        if (!said.empty()) text += " The server said: " + said;
        throw IntakeIMAPError(text);
    }
}

std::vector<IntakeIMAPResponse>
IntakeIMAPConnection::command(const std::vector<Part>& parts,
                              const std::function<bool(const IntakeIMAPResponse&)>& take) {
    const std::string tag = "E" + std::to_string(++count);
    const std::vector<std::string> chunks = IntakeIMAPCommand::chunks(tag, parts);
    begin();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        send(chunks[i]);
        // Only the last chunk carries no literal announcement, so there is no go-ahead to wait for
        // after it.
        if (i + 1 == chunks.size()) break;
        const IntakeIMAPResponse answer = readResponse();
        // Anything but a "+" ends the command here, before the literal's bytes are sent.
        if (IntakeIMAPResponse::tag(answer.text) != "+") throw IntakeIMAPError::refusal(answer.text);
    }
    std::vector<IntakeIMAPResponse> responses;
    for (;;) {
        IntakeIMAPResponse response = readResponse();
        const std::string responseTag = IntakeIMAPResponse::tag(response.text);
        if (responseTag == "+") {
            // All chunks are out, so this "+" is a challenge. A server that rejects an XOAUTH2
            // token sends one with the details and gives its tagged NO only after an empty line.
            send("\r\n");
            continue;
        }
        const std::optional<std::string> status = IntakeIMAPResponse::status(response.text);
        if (responseTag == tag) {
            if (status != "OK") throw IntakeIMAPError::refusal(response.text);
            responses.push_back(std::move(response));
            return responses;
        }
        if (responseTag == "*" && status == "BYE") throw IntakeIMAPError::refusal(response.text);
        // Responses reach take only after the checks above, so it never sees the command's own
        // completion. They have been tallied by then: handing them on saves memory but doesn't
        // lift the bound.
        if (take && take(response)) continue;
        responses.push_back(std::move(response));
    }
}

IntakeIMAPResponse IntakeIMAPConnection::readResponse() {
    try {
        for (;;) {
            // One receive may bring several responses or part of one, so the reader is drained
            // before the link is waited on.
            if (auto response = reader.next()) {
                tally(*response);
                return std::move(*response);
            }
            std::string bytes = timed([&](const IntakeIMAPTick& tick) { return link->receive(tick); });
            if (bytes.empty()) throw IntakeIMAPError("The mail server closed the connection.");
            exchange_.received += bytes.size();
            reader.buffer += bytes;
        }
    } catch (const IntakeIMAPError&) {
        // The stream stopped inside a response: nothing can be read on it again, and a LOGOUT
        // would only wait out another limit.
        if (link) link->cancel();
        throw;
    }
}

void IntakeIMAPConnection::logout() noexcept {
    if (!isOpen()) return;
    try {
        // A server says BYE before it completes LOGOUT, which command reports as an error, so the
        // catch below is also the ordinary way out.
        command({Part::atom("LOGOUT")});
    } catch (...) {
        // The session ends either way.
    }
}

} // namespace qor
