/*
 * Takes single lines of an IMAP server's answer apart; no state is kept between calls. Lines are
 * cut at spaces, by split where the tail must stay whole and by words or a walk in place where
 * each word counts. Keywords are compared in ASCII upper case, so the server's letter case makes
 * no difference. A line of another kind gives nullopt or false, which callers can tell from a line
 * of the right kind that holds nothing.
 */
#include "imap/IntakeIMAPReader.h"
#include "imap/IntakeIMAPText.h"

#include <algorithm>
#include <charconv>

namespace qor {

namespace {

// The line split at runs of spaces into at most `limit` pieces, none empty; the last keeps the
// rest of the line from right after the space that ended the piece before it.
std::vector<std::string_view> split(std::string_view line, std::size_t limit) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Ends one piece short of the limit, so the rest goes in whole: with limit 3, "a1  OK done
    // now" gives "a1", "OK" and "done now". The second space after "a1" only moves `start` on.
    for (std::size_t at = 0; at < line.size() && pieces.size() + 1 < limit; ++at) {
        if (line[at] != ' ') continue;
        if (at > start) pieces.push_back(line.substr(start, at - start));
        start = at + 1;
    }
    if (start < line.size()) pieces.push_back(line.substr(start));
    return pieces;
}

// The pieces are views into `text`, which must outlive them. Runs of spaces give no empty pieces.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    for (std::size_t at = 0; at < text.size();) {
        // After the last space find gives npos; capped at the size, `end + 1` passes the end
        // instead of wrapping to 0 and starting over.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) result.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

template <typename Number>
std::optional<Number> decimal(std::string_view text) {
    Number value{};
    // from_chars takes no leading plus, so one is dropped first. "+42" gives 42; "42x", a lone "+"
    // and a number too large for the type give nullopt.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [last, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || failure != std::errc() || last != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::string IntakeIMAPResponse::tag(std::string_view line) {
    return std::string(line.substr(0, std::min(line.find(' '), line.size())));
}

std::optional<std::string> IntakeIMAPResponse::status(std::string_view line) {
    static constexpr const char* statusWords[] = {"OK", "NO", "BAD", "BYE", "PREAUTH"};
    const auto pieces = split(line, 3);
    // The status is the second word, after the tag or "*": "a1 ok done" gives "OK", while "* 12
    // EXISTS" gives nullopt because "12" isn't in the list.
    if (pieces.size() < 2) return std::nullopt;
    const std::string word = IntakeIMAPText::upper(pieces[1]);
    for (const char* status : statusWords)
        if (word == status) return word;
    return std::nullopt;
}

std::string IntakeIMAPResponse::message(std::string_view line) {
    const auto pieces = split(line, 3);
    return pieces.size() == 3 ? std::string(pieces[2]) : std::string();
}

std::optional<std::set<std::string>> IntakeIMAPResponse::capabilities(std::string_view line) {
    // `names` points into this copy, so each name is copied into the set before the function
    // returns.
    const std::string text = IntakeIMAPText::upper(line);
    std::string_view names;
    static constexpr std::string_view untagged = "* CAPABILITY ";
    static constexpr std::string_view code = "[CAPABILITY ";
    if (text.starts_with(untagged)) {
        names = std::string_view(text).substr(untagged.size());
    } else if (const std::size_t at = text.find(code); at != std::string::npos) {
        names = std::string_view(text).substr(at + code.size());
        // "* OK [CAPABILITY IDLE UIDPLUS] ready" gives "IDLE" and "UIDPLUS"; without a closing
        // bracket the rest of the line is read.
        names = names.substr(0, std::min(names.find(']'), names.size()));
    } else {
        return std::nullopt;
    }
    std::set<std::string> result;
    for (const std::string_view name : words(names)) result.emplace(name);
    return result;
}

bool IntakeIMAPResponse::eachSearchUID(std::string_view line, const std::function<void(std::int64_t)>& take) {
    // Walked in place: a server may list millions of UIDs, and a copy of the line, or of its
    // words, would cost many times the line.
    static constexpr std::string_view head = "* SEARCH";
    // Only the head is copied for the comparison. A bare "* SEARCH" is still a search answer: it
    // returns true without calling `take`.
    if (line.size() < head.size() || IntakeIMAPText::upper(line.substr(0, head.size())) != head) return false;
    for (std::size_t at = head.size(); at < line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at)
            if (const auto uid = decimal<std::int64_t>(line.substr(at, end - at))) take(*uid);
        at = end + 1;
    }
    return true;
}

std::optional<std::vector<std::int64_t>> IntakeIMAPResponse::searchUIDs(std::string_view line) {
    std::vector<std::int64_t> uids;
    // An empty list means the search found nothing; nullopt means the line was no search answer.
    if (!eachSearchUID(line, [&](std::int64_t uid) { uids.push_back(uid); })) return std::nullopt;
    return uids;
}

std::optional<std::int64_t> IntakeIMAPResponse::fetchUID(std::string_view line) {
    const auto pieces = split(line, 4);
    // "* 12 FETCH (UID 345 FLAGS ())" splits into "*", "12", "FETCH" and the data, from which 345
    // is read. The 12 is the message's sequence number, not its UID.
    if (pieces.size() != 4 || pieces[0] != "*" || IntakeIMAPText::upper(pieces[2]) != "FETCH") return std::nullopt;
    const std::string data = IntakeIMAPText::upper(pieces[3]);
    const std::size_t at = data.find("UID ");
    if (at == std::string::npos) return std::nullopt;
    std::size_t end = at + 4;
    while (end < data.size() && data[end] >= '0' && data[end] <= '9') ++end;
    const std::string_view digits = std::string_view(data).substr(at + 4, end - at - 4);
    if (digits.empty()) return std::nullopt;
    return decimal<std::int64_t>(digits);
}

} // namespace qor
