/*
 * Turns the bytes of a message into UTF-8 text and back from base64, and compares, trims and
 * splits that text. decodeAt is the base of the character work: forEachChar, the trimming, the
 * validity check and the repair step through text with it, so they agree on what a malformed byte
 * is. It yields U+FFFD for such a byte and moves on by one, so a loop over it ends on any input.
 * Functions that return a string_view point into the caller's text, which has to outlive the
 * result.
 */
#include "mail/MailText.h"

#include <array>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace qor::MailText {

// Needs `at` below text.size(), since the first byte is read unchecked. On success `at` moves past
// the whole character, on malformed input past one byte only, so a good character right after a
// broken one is still found. The bytes E2 82 AC give 0x02, then 0x82, then 0x20AC, the euro sign.
char32_t decodeAt(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) {
        ++at;
        return first;
    }
    int length = 0;
    char32_t c = 0;
    // The smallest code point that needs this many bytes. E0 80 80 would decode to 0, which is
    // below 0x800, and is refused as an overlong form.
    char32_t least = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        c = first & 0x1F;
        least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        c = first & 0x0F;
        least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        c = first & 0x07;
        least = 0x10000;
    }
    // A length of 0 means a stray continuation byte or a lead byte that UTF-8 doesn't use. The
    // size test comes before the loop, so a character cut off at the end of the text is never read
    // past it.
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Also refuses surrogates, which UTF-8 may not carry, and values past the last code point,
    // which the lead byte F4 can still reach.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return 0xFFFD;
    }
    at += static_cast<std::size_t>(length);
    return c;
}

namespace {

// A replacement character stands for itself only when the text spells it out.
bool validAt(std::string_view text, std::size_t start, std::size_t end, char32_t c) {
    // decodeAt returns U+FFFD both for a bad byte and for the real character EF BF BD; only the
    // bytes it consumed tell the two apart.
    return c != 0xFFFD || text.substr(start, end - start) == "\xEF\xBF\xBD";
}

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's value in the base64 alphabet, or -1.
const std::array<signed char, 256>& base64Values() {
    // Built at the first call and shared from then on; the language makes this initialization
    // thread-safe.
    static const std::array<signed char, 256> values = [] {
        std::array<signed char, 256> table{};
        table.fill(-1);
        for (std::size_t i = 0; i < alphabet.size(); ++i)
            table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        return table;
    }();
    return values;
}

} // namespace

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The tab is named apart because Unicode classes it as a control character, not as a space
// separator.
bool isBlank(char32_t c) { return c == '\t' || c == ' ' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool isWhite(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Malformed bytes come as U+FFFD, which is no blank, so trimming stops at them from either side.
// Text of nothing but blanks gives an empty view.
std::string_view trimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    for (std::size_t at = 0; at < text.size();) {
        if (!isBlank(decodeAt(text, at))) break;
        begin = at;
    }
    // Backwards: step to the start of each character.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t at = start;
        const char32_t c = decodeAt(text, at);
        // When the decoded character doesn't reach exactly to `end`, the tail is malformed and
        // stays.
        if (at != end || !isBlank(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> whiteSplit(std::string_view text) {
    std::vector<std::string_view> pieces;
    // npos means that no piece is open. White space closes an open piece, and the last one is
    // closed after the loop when the text doesn't end in white space.
    std::size_t pieceStart = std::string_view::npos;
    forEachChar(text, [&](char32_t c, std::size_t start, std::size_t) {
        if (isWhite(c)) {
            if (pieceStart != std::string_view::npos) pieces.push_back(text.substr(pieceStart, start - pieceStart));
            pieceStart = std::string_view::npos;
        } else if (pieceStart == std::string_view::npos) {
            pieceStart = start;
        }
    });
    if (pieceStart != std::string_view::npos) pieces.push_back(text.substr(pieceStart));
    return pieces;
}

// A malformed byte counts as one character. Text shorter than `count` comes back whole.
std::string_view prefixChars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) decodeAt(text, at);
    return text.substr(0, at);
}

// Bytes from 0x80 up stay as they are, so the length and every byte offset are kept, which lower
// doesn't promise.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string lower(std::string_view text) {
    icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out;
    // The root locale keeps the result the same under every user's language settings; Turkish
    // rules, for one, would turn "I" into a dotless i.
    return wide.toLower(icu::Locale::getRoot()).toUTF8String(out);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// Folds ASCII letters only; other characters have to match byte for byte.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool isValidUTF8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        const char32_t c = decodeAt(bytes, at);
        if (!validAt(bytes, start, at, c)) return false;
    }
    return true;
}

std::string repairedUTF8(std::string_view bytes) {
    if (isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    // A malformed byte grows from one byte to the three of U+FFFD. The extra eighth covers a few
    // of them without a new allocation; more only cost one.
    out.reserve(bytes.size() + bytes.size() / 8);
    // Each malformed byte becomes a U+FFFD of its own: a text ending in the cut-off pair E2 82
    // gets two.
    forEachChar(bytes, [&](char32_t c, std::size_t, std::size_t) { appendUTF8(out, c); });
    return out;
}

std::string latin1ToUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. 0xE9 becomes
    // the two bytes C3 A9.
    for (const char b : bytes) appendUTF8(out, static_cast<unsigned char>(b));
    return out;
}

std::string base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t n) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[n])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 0x3F];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // One or two bytes are left, set at the top of the 24 bits as in a full group. "Hi" is
        // 0x486900, which gives the values 18, 6 and 36, so "SGk=".
        const unsigned v = (at(i) << 16) | (rest == 2 ? at(i + 1) << 8 : 0u);
        out += alphabet[(v >> 18) & 0x3F];
        out += alphabet[(v >> 12) & 0x3F];
        out += rest == 2 ? alphabet[(v >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

// Empty text decodes to an empty string, not to none. White space and line breaks are refused;
// decodeBase64Letters is the one that passes over them.
std::optional<std::string> decodeBase64(std::string_view text) {
    const std::array<signed char, 256>& values = base64Values();
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int fill = 0;
        unsigned v = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // "=" counts as fill only in the last two places of the last group. Anywhere else it
            // has no value in the table and fails below, as does a letter after a fill, so "SG=k"
            // gives none.
            if (c == '=' && last && j >= 2) {
                ++fill;
                v <<= 6;
                continue;
            }
            const signed char value = values[static_cast<unsigned char>(c)];
            if (value < 0 || fill > 0) return std::nullopt;
            v = (v << 6) | static_cast<unsigned>(value);
        }
        // Each "=" takes one byte off the group: "SGk=" has one fill and gives two bytes.
        out += static_cast<char>((v >> 16) & 0xFF);
        if (fill < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (fill < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

// One pass over a body of up to the intake's largest message: no copy of its letters first.
std::string decodeBase64Letters(std::string_view text) {
    const std::array<signed char, 256>& values = base64Values();
    // Large enough for any input: each full group of four letters writes three bytes, and the
    // letters left over write at most two. The writes below rely on this and check no bounds.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t written = 0;
    unsigned v = 0;
    int count = 0;
    for (const char c : text) {
        const signed char value = values[static_cast<unsigned char>(c)];
        // "=" has no value either, so it is passed over like a line break, and groups are counted
        // over letters alone.
        if (value < 0) continue;
        v = (v << 6) | static_cast<unsigned>(value);
        if (++count < 4) continue;
        out[written++] = static_cast<char>((v >> 16) & 0xFF);
        out[written++] = static_cast<char>((v >> 8) & 0xFF);
        out[written++] = static_cast<char>(v & 0xFF);
        count = 0;
        v = 0;
    }
    // Two or three letters left are one or two bytes; a last odd letter carries none.
    if (count == 2) out[written++] = static_cast<char>((v >> 4) & 0xFF);
    // Three letters hold 18 bits: the upper 16 are the two bytes, and the lowest two are dropped.
    // Two letters hold 12, of which the lowest four are dropped.
    if (count == 3) {
        out[written++] = static_cast<char>((v >> 10) & 0xFF);
        out[written++] = static_cast<char>((v >> 2) & 0xFF);
    }
    out.resize(written);
    return out;
}

} // namespace qor::MailText
