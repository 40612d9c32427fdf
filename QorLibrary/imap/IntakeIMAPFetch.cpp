// The mailbox-level operations on an open session: connecting with the fall-back to STARTTLS,
// the folder list, EXAMINE's UIDVALIDITY and the fetch of one batch of whole messages.

#include "base/TextOrder.h"
#include "imap/IntakeIMAPConnection.h"
#include "imap/IntakeIMAPError.h"
#include "imap/IntakeIMAPText.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <set>
#include <unordered_set>

namespace qor {

namespace {

using Part = IntakeIMAPCommand::Part;

// Reads 3857529045 from "* OK [UIDVALIDITY 3857529045] UIDs valid". The marker is found in an
// upper-cased copy and the digits are read at the same offset in the original, so upper-casing
// must not shift any byte. No digits, or a number too large for 64 bits, gives none.
std::optional<std::int64_t> uidValidity(std::string_view text) {
    static constexpr std::string_view marker = "[UIDVALIDITY ";
    const std::string upperText = IntakeIMAPText::upper(text);
    const std::size_t at = upperText.find(marker);
    if (at == std::string::npos) return std::nullopt;
    const char* begin = text.data() + at + marker.size();
    const char* end = begin;
    while (end < text.data() + text.size() && *end >= '0' && *end <= '9') ++end;
    std::int64_t value = 0;
    const auto [last, failure] = std::from_chars(begin, end, value);
    if (begin == end || failure != std::errc() || last != end) return std::nullopt;
    return value;
}

} // namespace

// The account header writes the number out without including the reader; this stops the build when
// the two drift apart.
static_assert(IntakeIMAPFetched::batchBytes == std::size_t(IntakeIMAPReader::maxLiteralBytes));

// With after 4 and messages 5, 8 and 9, two saved gives 8, none saved gives 4, and a count beyond
// the three is held to 9. An empty batch stays at after even when all is set.
std::int64_t IntakeIMAPFetched::lastUID(std::int64_t saved, bool all) const {
    if (all) return messages.empty() ? after : messages.back().uid;
    if (saved <= 0 || messages.empty()) return after;
    return messages[static_cast<std::size_t>(std::min<std::int64_t>(saved, std::ssize(messages))) - 1].uid;
}

std::unique_ptr<IntakeIMAPConnection> IntakeIMAPConnection::connect(const IntakeIMAPAccount& account,
                                                                    IntakeIMAPSessionOptions options) {
    // The options are copied here because a second connection may still need them.
    auto implicit = std::make_unique<IntakeIMAPConnection>(account, false, options);
    try {
        implicit->open();
        return implicit;
    } catch (const IntakeIMAPError& error) {
        // Only a server that spoke plain text earns the second try; any other failure would just
        // be repeated or hidden by it.
        if (error.refused || error.errorDescription != "The mail server wants STARTTLS.") throw;
    }
    // The first connection is closed before the second is opened, so the server never sees both at
    // once.
    implicit.reset();
    auto upgraded = std::make_unique<IntakeIMAPConnection>(account, true, std::move(options));
    upgraded->open();
    return upgraded;
}

std::vector<std::string> IntakeIMAPConnection::folders() {
    std::vector<std::string> names;
    // A server may list as many folders as its answer's bound holds, a hundred thousand and more.
    std::unordered_set<std::string> listed;
    for (const IntakeIMAPResponse& response : command({Part::atom("LIST"), Part::string(""), Part::string("*")}))
        if (auto name = IntakeIMAPResponse::folder(response.text, response.literals))
            if (listed.insert(*name).second) names.push_back(std::move(*name));
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // INBOX is matched in any letter case, as IMAP treats that name; the other folders follow
        // in the user's language order.
        const bool aInbox = IntakeIMAPText::upper(a) == "INBOX", bInbox = IntakeIMAPText::upper(b) == "INBOX";
        if (aInbox != bInbox) return aInbox;
        return localizedStandardCompare(a, b) < 0;
    });
    return names;
}

std::int64_t IntakeIMAPConnection::examine(const IntakeIMAPAccount& account) {
    std::vector<IntakeIMAPResponse> responses;
    try {
        responses = command({Part::atom("EXAMINE"), Part::string(IntakeIMAPCommand::mailbox(account.mailbox))});
    } catch (const IntakeIMAPError& error) {
        // The server's own words name no next step; the folder and where to choose another do.
        if (!error.refused) throw;
        throw IntakeIMAPError::folderRefused(account.mailbox, error);
    }
    // The value may stand in any of the responses, the tagged completion included; the first one
    // found counts.
    for (const IntakeIMAPResponse& response : responses)
        if (const auto value = uidValidity(response.text)) return *value;
    return 0;
}

IntakeIMAPFetched IntakeIMAPConnection::fetch(std::int64_t validity, std::int64_t after,
                                              const std::optional<std::string>& since,
                                              const std::optional<std::string>& before) {
    IntakeIMAPFetched fetched{validity, after, {}, false, std::nullopt};
    // Only the lowest UIDs above `after`, one more than a batch takes, are kept: a server may
    // list millions, and list one more than once.
    std::set<std::int64_t> lowest;
    const auto keep = [&](std::int64_t uid) {
        // The first test drops the message that "n:*" matches below n. The second skips a UID that
        // would only be erased again: once 51 are held, nothing at or above the largest can be
        // among the lowest.
        if (uid <= after || (lowest.size() > IntakeIMAPFetched::batchLimit && uid >= *lowest.rbegin())) return;
        lowest.insert(uid);
        if (lowest.size() > IntakeIMAPFetched::batchLimit + 1) lowest.erase(std::prev(lowest.end()));
    };
    // Each SEARCH line is read as it comes and let go: a listing costs about one line's memory.
    command(IntakeIMAPCommand::search(after, since, before),
            [&](const IntakeIMAPResponse& response) { return IntakeIMAPResponse::eachSearchUID(response.text, keep); });
    // The 51st UID is never fetched in this batch; it only proves that more are waiting.
    fetched.more = lowest.size() > IntakeIMAPFetched::batchLimit;
    // The set hands the UIDs over in ascending order, which lastUID depends on when it takes the
    // last saved message as the point read to.
    std::vector<std::int64_t> uids(lowest.begin(), lowest.end());
    uids.resize(std::min(uids.size(), IntakeIMAPFetched::batchLimit));
    std::size_t held = 0;
    for (const std::int64_t uid : uids) {
        // Tested before a fetch, not after, so the first message always gets its turn whatever its
        // size, and a batch can pass the bound by no more than its last message.
        if (held >= IntakeIMAPFetched::batchBytes) {
            fetched.more = true;
            return fetched;
        }
        std::vector<IntakeIMAPResponse> responses;
        try {
            responses = command({Part::atom("UID"), Part::atom("FETCH"), Part::atom(std::to_string(uid)),
                                 Part::atom("(UID BODY.PEEK[])")});
        } catch (const IntakeIMAPError& error) {
            if (!error.refused) throw;
            // The messages fetched so far are returned together with the refused UID, and the rest
            // of the batch waits for a later call.
            fetched.more = true;
            fetched.refused =
                IntakeIMAPFetched::Refused{uid, error.errorDescription.value_or("The mail server refused.")};
            return fetched;
        }
        // A server may slip in FETCH responses that only report changed flags, so the one wanted
        // must have a UID and the body as a literal.
        const auto carrying = std::find_if(responses.begin(), responses.end(), [](const IntakeIMAPResponse& response) {
            return IntakeIMAPResponse::fetchUID(response.text) &&
                   IntakeIMAPText::upper(response.text).find("BODY[] {") != std::string::npos &&
                   !response.literals.empty();
        });
        // The command can complete with OK and still bring no body, for instance when the message
        // was deleted after the search. The batch ends before this UID, so lastUID doesn't count
        // it as read.
        if (carrying == responses.end()) {
            fetched.more = true;
            return fetched;
        }
        held += carrying->literals.front().size();
        // Moved rather than copied, since a body may be hundreds of megabytes; its size was added
        // to held first, while the literal was still there.
        fetched.messages.push_back({uid, std::move(carrying->literals.front())});
    }
    return fetched;
}

} // namespace qor
