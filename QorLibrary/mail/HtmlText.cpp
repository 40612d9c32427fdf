/*
 * Reads and rewrites HTML by searching its bytes from left to right, without building a tree.
 * removeElements() finds tags through tagName() and closingTag() and serves both the text reader
 * here and the page builder. htmlText() chains it with the span and entity steps to get plain
 * words, and the order of these steps decides what counts as markup. Places where a search fails
 * are copied through as written.
 */
#include "mail/HtmlText.h"

#include "mail/MailText.h"

#include <algorithm>
#include <set>

namespace qor {
namespace HtmlBytes {

// The range from "\t" to "\r" covers tab, line feed, vertical tab, form feed and carriage return.
bool isWhiteByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string tagName(std::string_view bytes, std::size_t at) {
    std::size_t end = at + 1;
    // Reads up to nine name bytes, one more than allowed, so that a longer name is told from one
    // of exactly eight: "template" is returned, "blockquote" gives an empty name. A closing tag
    // gives an empty name too, since "/" isn't a name byte.
    while (end < bytes.size() && end - at <= 9) {
        const char c = bytes[end];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) break;
        ++end;
    }
    const std::size_t length = end - at - 1;
    if (length < 1 || length > 8) return {};
    return MailText::asciiLower(bytes.substr(at + 1, length));
}

std::pair<std::size_t, std::size_t> closingTag(std::string_view bytes, std::string_view name, std::size_t from) {
    for (std::size_t at = bytes.find("</", from); at != std::string_view::npos; at = bytes.find("</", at + 1)) {
        std::size_t end = at + 2;
        if (!MailText::equalsNoCase(bytes.substr(end, name.size()), name)) continue;
        end += name.size();
        while (end < bytes.size() && isWhiteByte(bytes[end])) ++end;
        // The ">" must follow the name and its blanks directly, so "</scripts>" doesn't close
        // "script", while "</SCRIPT >" does.
        if (end < bytes.size() && bytes[end] == '>') return {at, end + 1};
    }
    return {std::string_view::npos, std::string_view::npos};
}

} // namespace HtmlBytes

namespace {

// The comparison is exact and tagName() returns lower case, so the lists must hold lower-case
// names.
bool contains(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Each span from `open` to the next `close` after it replaced by one space; an open without its
// close stays with everything after it.
std::string replaceSpans(std::string_view bytes, std::string_view open, std::string_view close) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t start = bytes.find(open, at);
        if (start == std::string_view::npos) break;
        // The search starts behind the opening mark, so "<!-->" isn't closed by its own dashes. If
        // no close follows this opening, none follows a later one either, and the loop can end.
        const std::size_t end = bytes.find(close, start + open.size());
        if (end == std::string_view::npos) break;
        out.append(bytes.substr(at, start - at));
        out += ' ';
        at = end + close.size();
    }
    out.append(bytes.substr(at));
    return out;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The reference of "&(#[xX][0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);" at `at`, decoded; the length of the
// match is stored in `length` (0 without a match), and the text is empty when it stays as written.
bool referenceAt(std::string_view text, std::size_t at, std::size_t& length, std::string& decoded) {
    // Expects "&" at `at` and an empty `decoded`. For "&#x41;" the digits span 3 to 5, the length
    // is 6 and the value is 4 * 16 + 1 = 65, the letter "A".
    length = 0;
    std::size_t end = at + 1;
    if (end < text.size() && text[end] == '#') {
        const bool hex = end + 1 < text.size() && (text[end + 1] == 'x' || text[end + 1] == 'X');
        std::size_t digits = end + (hex ? 2 : 1);
        std::size_t stop = digits;
        while (stop < text.size() && (hex ? isHex(text[stop]) : isDigit(text[stop]))) ++stop;
        // "&#x;" is neither a hexadecimal reference nor a decimal one.
        if (stop == digits || stop >= text.size() || text[stop] != ';') return false;
        length = stop + 1 - at;
        std::uint64_t value = 0;
        // Stopping as soon as the value passes 0x10FFFF keeps a long run of digits from
        // overflowing it. `length` is already set, so the whole reference is still matched.
        for (std::size_t i = digits; i < stop && value <= 0x10FFFF; ++i) {
            const char c = text[i];
            const unsigned digit =
                isDigit(c) ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
            value = value * (hex ? 16 : 10) + digit;
        }
        // Surrogates and values past the last code point have no UTF-8 form. They count as a match
        // with empty text, so the caller copies them as written.
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return true;
        MailText::appendUTF8(decoded, static_cast<char32_t>(value));
        return true;
    }
    std::size_t stop = end;
    while (stop < text.size() && isLetter(text[stop])) ++stop;
    if (stop == end || stop >= text.size() || text[stop] != ';') return false;
    length = stop + 1 - at;
    const std::string name = MailText::asciiLower(text.substr(end, stop - end));
    static const std::pair<const char*, const char*> named[] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                                                {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    // An unlisted name, such as "copy", leaves `decoded` empty and so stays as written.
    for (const auto& [key, value] : named)
        if (name == key) decoded = value;
    return true;
}

} // namespace

std::string removeElements(std::string_view bytes, const std::vector<std::string_view>& withContent,
                           const std::vector<std::string_view>& tagsOnly, std::string_view replacement) {
    std::string out;
    out.reserve(bytes.size());
    // Names whose closing tag was searched for in vain. Later searches start further right and
    // would fail too, so each name costs at most one failed scan; `noGreater` does the same for
    // ">".
    std::set<std::string> unclosed;
    bool noGreater = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t open = bytes.find('<', at);
        if (open == std::string_view::npos) break;
        out.append(bytes.substr(at, open - at));
        const std::string name = HtmlBytes::tagName(bytes, open);
        if (name.empty()) {
            out += '<';
            at = open + 1;
            continue;
        }
        // With "script" in the list and one blank as the replacement, "a<script>x</script>b"
        // becomes "a b". A name without a closing tag falls through to the `tagsOnly` test below.
        if (contains(withContent, name) && !unclosed.contains(name)) {
            const auto [closeStart, closeEnd] = HtmlBytes::closingTag(bytes, name, open + 1);
            if (closeStart != std::string_view::npos) {
                out.append(replacement);
                at = closeEnd;
                continue;
            }
            unclosed.insert(name);
        }
        if (contains(tagsOnly, name) && !noGreater) {
            const std::size_t greater = bytes.find('>', open);
            if (greater != std::string_view::npos) {
                at = greater + 1;
                continue;
            }
            noGreater = true;
        }
        // Only the "<" is copied and the scan resumes right behind it, so the rest of a kept tag
        // follows with the next stretch of text.
        out += '<';
        at = open + 1;
    }
    if (at < bytes.size()) out.append(bytes.substr(at));
    return out;
}

std::string decodeEntities(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // One pass, and decoded text isn't read again: "&amp;lt;" becomes "&lt;", not "<".
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        std::size_t length = 0;
        std::string decoded;
        if (!referenceAt(text, amp, length, decoded)) continue;
        out.append(text.substr(at, amp - at));
        if (decoded.empty())
            out.append(text.substr(amp, length));
        else
            out.append(decoded);
        at = amp + length;
        // The loop's own step adds one, so the next search begins exactly at `at`, behind the
        // reference.
        amp = at - 1;
    }
    out.append(text.substr(at));
    return out;
}

// The apostrophe isn't escaped, so the result fits element text and double-quoted attribute
// values, not single-quoted ones.
std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string htmlText(std::string_view html) {
    // This cut counts bytes and may split a multi-byte character, which repairedUTF8() deals with
    // before the text is split into words.
    const std::string_view head = html.substr(0, std::min(html.size(), htmlReadBytes));
    const std::string withoutElements = removeElements(head, {"script", "style", "head", "title"}, {}, " ");
    // Comments go before tags, because a ">" inside a comment would end a tag span early and leave
    // its tail as text. Entities are decoded last, so "&lt;b&gt;" is read as the text "<b>" and
    // not removed as a tag. "<p>Hi&nbsp;<b>you</b></p>" ends up as "Hi you".
    const std::string withoutComments = replaceSpans(withoutElements, "<!--", "-->");
    const std::string withoutTags = replaceSpans(withoutComments, "<", ">");
    const std::string text = decodeEntities(MailText::repairedUTF8(withoutTags));
    std::string out;
    for (const std::string_view word : MailText::whiteSplit(text)) {
        if (!out.empty()) out += ' ';
        out.append(MailText::prefixChars(word, 100));
    }
    return out;
}

} // namespace qor
