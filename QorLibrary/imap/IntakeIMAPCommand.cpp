/*
 * Turns a command's parts into the bytes an IMAP server reads, cut where the sender must wait for
 * a go-ahead. xoauth2 and search only build part lists; chunks joins such a list with a tag and
 * picks the quoted or literal form for strings. Atoms go out unescaped, so free text belongs in a
 * string part or is encoded first, as xoauth2 does with base64.
 */
#include "imap/IntakeIMAPCommand.h"

#include "mail/MailText.h"

#include <charconv>

namespace qor::IntakeIMAPCommand {

namespace {

// Control bytes, non-ASCII bytes and texts over 999 bytes need a literal; an empty text is
// quotable and becomes "".
bool quotable(std::string_view text) {
    if (text.size() > 999) return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) return false;
    }
    return true;
}

void appendQuoted(std::string& chunk, std::string_view text) {
    chunk += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"') chunk += '\\';
        chunk += c;
    }
    chunk += '"';
}

std::optional<int> wholeNumber(std::string_view piece) {
    int value = 0;
    const auto [last, failure] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars may stop early, so the end is compared too: "05" gives 5, while "5a", an empty
    // piece or an overflowing number gives none.
    if (failure != std::errc() || last != piece.data() + piece.size()) return std::nullopt;
    return value;
}

} // namespace

// Tag E3 with the atom LOGIN and the strings bob and é gives two chunks: E3 LOGIN "bob" {2} and
// its line end, then the two bytes of é and theirs. The announced size counts bytes, not
// characters.
std::vector<std::string> chunks(std::string_view tag, const std::vector<Part>& parts) {
    std::vector<std::string> result;
    std::string chunk(tag);
    for (const Part& part : parts) {
        chunk += ' ';
        if (part.kind == Part::Kind::atom) {
            chunk += part.text;
        } else if (quotable(part.text)) {
            appendQuoted(chunk, part.text);
        } else {
            chunk += "{" + std::to_string(part.text.size()) + "}\r\n";
            result.push_back(std::move(chunk));
            chunk = part.text;
        }
    }
    chunk += "\r\n";
    result.push_back(std::move(chunk));
    return result;
}

std::vector<Part> xoauth2(std::string_view user, std::string_view token) {
    std::string initial = "user=";
    initial += user;
    // The literal is split because \x01a would be read as one hexadecimal escape.
    initial += "\x01"
               "auth=Bearer ";
    initial += token;
    initial += "\x01\x01";
    return {Part::atom("AUTHENTICATE"), Part::atom("XOAUTH2"), Part::atom(MailText::base64(initial))};
}

std::vector<Part> search(std::int64_t after, const std::optional<std::string>& since,
                         const std::optional<std::string>& before) {
    std::vector<Part> parts{Part::atom("UID"), Part::atom("SEARCH")};
    if (after > 0) {
        parts.push_back(Part::atom("UID"));
        // After 41 this asks for 42:*, which still matches the mailbox's last message when its UID
        // is below 42, so the caller has to filter the answer.
        parts.push_back(Part::atom(std::to_string(after + 1) + ":*"));
    }
    if (since)
        if (const auto converted = date(*since)) {
            parts.push_back(Part::atom("SINCE"));
            parts.push_back(Part::atom(*converted));
        }
    if (before)
        if (const auto converted = date(*before)) {
            parts.push_back(Part::atom("BEFORE"));
            parts.push_back(Part::atom(*converted));
        }
    // Two parts mean that no criterion was added, and SEARCH needs at least one.
    if (parts.size() == 2) parts.push_back(Part::atom("ALL"));
    return parts;
}

std::optional<std::string> date(std::string_view day) {
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<int> numbers;
    for (std::size_t start = 0; start <= day.size();) {
        std::size_t end = day.find('-', start);
        if (end == std::string_view::npos) end = day.size();
        const std::string_view piece = day.substr(start, end - start);
        if (!piece.empty())
            if (const auto number = wholeNumber(piece)) numbers.push_back(*number);
        start = end + 1;
    }
    // Empty and non-numeric pieces were skipped above, so the count shows whether year, month and
    // day were all there: "2024-03" leaves two and gives none.
    if (numbers.size() != 3) return std::nullopt;
    const int year = numbers[0], month = numbers[1], dayOfMonth = numbers[2];
    if (month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) return std::nullopt;
    return std::to_string(dayOfMonth) + "-" + months[month - 1] + "-" + std::to_string(year);
}

} // namespace qor::IntakeIMAPCommand
