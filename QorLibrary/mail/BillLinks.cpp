/*
 * Finds links to a bill in an e-mail's HTML and plain text bodies. HTML anchors are judged by
 * their visible words, plain text addresses by the rest of their line, both against the same
 * phrase pattern. What passes must also parse as an https address with a host. Anchors are
 * gathered before plain text links, and the final pass keeps the first link for an address, so the
 * anchor's words win when both bodies carry it. Limits on bytes and characters bound the work on
 * large mails.
 */
#include "mail/BillLinks.h"

#include "mail/HtmlText.h"
#include "mail/MailPattern.h"
#include "mail/MailText.h"

#include <algorithm>
#include <set>

#include <unicode/uchar.h>

namespace qor {
namespace {

// The verb must come before the noun: "View your invoice" matches, "Invoice ready to view" does
// not.
constexpr std::string_view billPhrase =
    R"((view|download|see|access|go\s+to|open|get)\b.*\b(bill|invoice|statement|receipt))";
constexpr std::size_t plainTextChars = 262'144;
// A longer line is cut here, so an address beyond the cut is not found and one that straddles it
// is shortened.
constexpr std::size_t lineChars = 2'000;
constexpr std::size_t phraseChars = 300;

bool speaksOfBill(std::string_view text) {
    return MailPattern::found(billPhrase, MailText::prefixChars(text, phraseChars));
}

bool isLineBreak(char32_t c) {
    return c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Empty pieces are dropped, so the gap between the two characters of a CRLF yields no line. The
// results are views into text and must not outlive it.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    MailText::forEachChar(text, [&](char32_t c, std::size_t at, std::size_t next) {
        if (!isLineBreak(c)) return;
        if (at > start) found.push_back(text.substr(start, at - start));
        start = next;
    });
    if (start < text.size()) found.push_back(text.substr(start));
    return found;
}

bool isPunctuation(char32_t c) { return u_ispunct(static_cast<UChar32>(c)); }

// Trims whole characters, not bytes, from both ends. decodeAt moves its position past the
// character it reads, so begin advances only after a character was dropped.
std::string_view trimmedWhere(std::string_view text, bool (*drop)(char32_t)) {
    std::size_t begin = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (!drop(MailText::decodeAt(text, at))) break;
        begin = at;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t at = start;
        // After stepping back over continuation bytes, the decoded character must finish exactly
        // at end; if it does not, the bytes are malformed and trimming stops rather than split
        // them.
        if (!drop(MailText::decodeAt(text, at)) || at != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// The piece must not be empty: find would then succeed without moving forward and the loop would
// not end. The caller passes at least the scheme and one more character.
std::string removedAll(std::string_view text, std::string_view piece) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = text.find(piece); found != std::string_view::npos; found = text.find(piece, at)) {
        out.append(text.substr(at, found - at));
        at = found + piece.size();
    }
    out.append(text.substr(at));
    return out;
}

void addPlainTextLinks(std::string_view text, std::vector<IntakeBillLink>& links) {
    for (const std::string_view whole : lines(MailText::prefixChars(text, plainTextChars))) {
        const std::string_view line = MailText::prefixChars(whole, lineChars);
        for (std::size_t at = line.find("https://"); at != std::string_view::npos; at = line.find("https://", at)) {
            std::size_t end = at + 8;
            while (end < line.size()) {
                std::size_t next = end;
                // Decoding advances a copy, so end stays before the character that stops the run.
                const char32_t c = MailText::decodeAt(line, next);
                if (MailText::isWhite(c) || c == '<' || c == '>' || c == '"') break;
                end = next;
            }
            if (end == at + 8) {
                at = end;
                continue;
            }
            const std::string_view run = line.substr(at, end - at);
            // Moved on before any test can skip this run, so the search does not find the same
            // address again.
            at = end;
            // The address itself is taken out first, so words inside it cannot make the line speak
            // of a bill. "Download your invoice: (" is left when the address stood in brackets,
            // and trimming gives "Download your invoice".
            const std::string context = std::string(trimmedWhere(
                removedAll(line, run), [](char32_t c) { return MailText::isWhite(c) || isPunctuation(c); }));
            // Sentence punctuation sticks to the run, as in "x/b).", which becomes "x/b".
            const std::string_view address = trimmedWhere(run, [](char32_t c) {
                return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')';
            });
            if (!speaksOfBill(context)) continue;
            if (auto url = secureLink(address)) links.push_back({std::move(*url), context});
        }
    }
}

} // namespace

std::optional<WebAddress> secureLink(std::string_view text) {
    auto address = WebAddress::parse(MailText::trimBlanks(text));
    if (!address || address->scheme != "https" || address->host.empty()) return std::nullopt;
    return address;
}

std::optional<std::string> attributeValue(std::string_view name, std::string_view attributes) {
    // The name goes into the pattern as it is, so it must hold no regex characters. Requiring the
    // start or a blank before it keeps "data-href" from answering for "href". Groups 1 to 3 are
    // the double-quoted, single-quoted and bare value, and entities are decoded only after
    // matching, so an encoded quote cannot end the value early.
    const std::string pattern =
        "(?i)(?:^|\\s)" + std::string(name) + R"re(\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re";
    const auto groups = MailPattern::firstMatch(pattern, attributes);
    if (!groups || groups->size() < 4) return std::nullopt;
    for (std::size_t group = 1; group <= 3; ++group)
        if ((*groups)[group]) return decodeEntities(*(*groups)[group]);
    return std::nullopt;
}

std::vector<HtmlAnchor> htmlAnchors(std::string_view html) {
    const std::string_view bytes = html.substr(0, std::min(html.size(), htmlReadBytes));
    std::vector<HtmlAnchor> anchors;
    std::size_t at = 0;
    while (true) {
        std::size_t open = bytes.find('<', at);
        // Setting bit 0x20 folds "A" to "a", so both cases of the tag are found.
        while (open != std::string_view::npos && !(open + 1 < bytes.size() && (bytes[open + 1] | 0x20) == 'a'))
            open = bytes.find('<', open + 1);
        if (open == std::string_view::npos) break;
        if (open + 2 < bytes.size()) {
            const char next = bytes[open + 2];
            // A further letter, digit or underscore means a longer tag name such as "abbr", so the
            // scan moves past it.
            if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') ||
                next == '_') {
                at = open + 2;
                continue;
            }
        }
        const std::size_t greater = bytes.find('>', open + 2);
        if (greater == std::string_view::npos) break;
        const auto [closeStart, closeEnd] = HtmlBytes::closingTag(bytes, "a", greater + 1);
        // An anchor that is not closed ends the scan, and the anchors found before it are kept.
        if (closeStart == std::string_view::npos) break;
        // Set before the checks below, so an anchor that is skipped still moves the scan forward.
        at = closeEnd;
        const std::string attributes = MailText::repairedUTF8(bytes.substr(open + 2, greater - open - 2));
        auto href = attributeValue("href", attributes);
        if (!href) continue;
        std::string text = htmlText(bytes.substr(greater + 1, closeStart - greater - 1));
        if (text.empty()) continue;
        anchors.push_back({std::move(*href), std::move(text)});
    }
    return anchors;
}

std::vector<IntakeBillLink> billLinks(const IntakeEmail& email) {
    std::vector<IntakeBillLink> found;
    for (const HtmlAnchor& anchor : htmlAnchors(email.html.value_or(""))) {
        if (!speaksOfBill(anchor.text)) continue;
        if (auto url = secureLink(anchor.href)) found.push_back({std::move(*url), anchor.text});
    }
    addPlainTextLinks(email.text.value_or(""), found);
    std::vector<IntakeBillLink> links;
    std::set<std::string> seen;
    for (IntakeBillLink& link : found)
        if (seen.insert(link.url.text).second) links.push_back(std::move(link));
    return links;
}

} // namespace qor
