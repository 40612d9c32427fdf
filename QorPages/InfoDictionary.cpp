/*
 * Turns the text of a PDF information dictionary into UTF-8 fields for the XMP, and codes text and
 * dates the other way as PDF tokens. For reading, dictionaryValue cuts a raw token out of the
 * dictionary, decodedPDFString undoes its hexadecimal or literal form, and xmpDate rewrites a
 * decoded date; infoFields runs them in that order. For writing, pdfDate and pdfTextString each
 * work alone. A key that is absent, or a date that doesn't match, ends up as an empty text.
 */
#include "QorPages/InfoDictionary.h"
#include "services/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <regex>

namespace qor::PDFAWriter {

namespace {

// The end of a literal string that opens at `open`: the matching ")" with
// escapes and balanced parentheses, or the end of the text.
std::size_t literalEnd(std::string_view text, std::size_t open) {
    // The opening parenthesis itself raises the depth to 1, so "(a(b)c)" read from 0 gives 7, one
    // past the last character.
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) return i + 1;
    }
    return text.size();
}

// Takes big-endian units without their byte order mark. The pair D83D DE00 gives 0x10000 + 0xF400
// + 0x200 = U+1F600; a surrogate without its partner becomes U+FFFD, and an odd last byte is
// dropped.
std::string utf16ToUtf8(const std::string& bytes) {
    std::u32string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit =
            char32_t((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            char32_t low =
                char32_t((static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]));
            if (low >= 0xDC00 && low < 0xE000) {
                out.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        out.push_back(unit >= 0xD800 && unit < 0xE000 ? U'\uFFFD' : unit);
    }
    return toUtf8(out);
}

std::string hexBytes(std::string_view token) {
    std::string digits;
    for (char ch : token.substr(1, token.size() - 2))
        if (std::isxdigit(static_cast<unsigned char>(ch))) digits += ch;
    // PDF reads a missing last digit as 0, so "<414>" gives the bytes 41 40. The filter above
    // leaves nothing that std::stoi could reject.
    if (digits.size() % 2) digits += '0';
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) bytes += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace

std::string trimmed(std::string_view text) {
    const auto blank = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(blank) - first + 1));
}

InfoFields infoFields(std::string_view existingInfo, const InfoMap& info) {
    auto given = [&](const char* key) {
        auto it = info.find(key);
        return it == info.end() ? std::string() : it->second;
    };
    auto existing = [&](const char* key) { return decodedPDFString(dictionaryValue(key, existingInfo)); };
    // The values are positional: their order must stay that of the members of InfoFields. A key
    // the map lacks gives an empty text.
    return {given("kCGPDFContextTitle"),       given("kCGPDFContextAuthor"), given("kCGPDFContextSubject"),
            given("kCGPDFContextKeywords"),    existing("Creator"),          existing("Producer"),
            xmpDate(existing("CreationDate")), xmpDate(existing("ModDate"))};
}

std::optional<std::string> dictionaryValue(std::string_view key, std::string_view dictionary) {
    const std::string needle = "/" + std::string(key);
    const auto at = dictionary.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    const auto rest = dictionary.substr(at + needle.size());
    const auto start = rest.find_first_not_of(" \t\r\n\f\v");
    if (start != std::string_view::npos && rest[start] == '<' && rest.substr(start, 2) != "<<") {
        const auto close = rest.find('>', start);
        return trimmed(rest.substr(start, close == std::string_view::npos ? close : close - start + 1));
    }
    // Literal strings run to their own closing parenthesis, so "/" and ">" inside them are kept.
    if (start != std::string_view::npos && rest[start] == '(')
        return trimmed(rest.substr(start, literalEnd(rest, start) - start));
    // Numbers and references run up to the next key or the dictionary's end: Root in "/Root 3 0 R
    // /Size 9" gives "3 0 R".
    const auto end = rest.find_first_of("/>");
    return trimmed(rest.substr(0, end));
}

std::string decodedPDFString(const std::optional<std::string>& token) {
    if (!token) return {};
    const std::string& t = *token;
    if (t.size() >= 2 && t.front() == '<' && t.back() == '>') {
        const auto bytes = hexBytes(t);
        if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return utf16ToUtf8(bytes.substr(2));
        return toUtf8(fromUtf8(bytes));
    }
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
        std::string out;
        for (std::size_t i = 1; i + 1 < t.size(); ++i) {
            // A backslash right before the closing parenthesis has nothing left to escape, so it
            // is kept as a character.
            if (t[i] != '\\' || i + 2 >= t.size()) {
                out += t[i];
                continue;
            }
            const char next = t[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
        }
        return out;
    }
    return t;
}

std::string xmpDate(std::string_view pdfDate) {
    // Groups 4 to 9 are optional and read as "00" when absent: "D:20240102" gives
    // 2024-01-02T00:00:00Z, and "D:20240102030405+01'30'" gives 2024-01-02T03:04:05+01:30.
    static const std::regex pattern(R"(D:(\d{4})(\d{2})(\d{2})(\d{2})?(\d{2})?(\d{2})?([Z+\-])?(\d{2})?'?(\d{2})?)");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_search(pdfDate.begin(), pdfDate.end(), m, pattern)) return {};
    auto part = [&](int i) { return m[i].matched ? m[i].str() : std::string("00"); };
    std::string zone = "Z";
    if (m[7].matched && m[7].str() != "Z") zone = m[7].str() + part(8) + ":" + part(9);
    return m[1].str() + "-" + m[2].str() + "-" + m[3].str() + "T" + part(4) + ":" + part(5) + ":" + part(6) + zone;
}

std::string pdfDate(std::chrono::system_clock::time_point moment) {
    const std::time_t t = std::chrono::system_clock::to_time_t(moment);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02dZ00'00'", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

std::string pdfTextString(std::string_view text) {
    const auto scalars = fromUtf8(text);
    const bool wide = std::any_of(scalars.begin(), scalars.end(), [](char32_t ch) { return ch > 127; });
    // One character above 127 moves the whole text to hexadecimal UTF-16 behind its byte order
    // mark, the form decodedPDFString recognises. U+1F600 is written as D83D and DE00. Other texts
    // become a literal string with backslashes and parentheses escaped.
    if (wide) {
        std::string out = "<FEFF";
        char buffer[8];
        auto unit = [&](unsigned u) {
            std::snprintf(buffer, sizeof buffer, "%02X%02X", (u >> 8) & 0xFF, u & 0xFF);
            out += buffer;
        };
        for (char32_t ch : scalars) {
            if (ch >= 0x10000) {
                unit(0xD800 + ((ch - 0x10000) >> 10));
                unit(0xDC00 + ((ch - 0x10000) & 0x3FF));
            } else {
                unit(unsigned(ch));
            }
        }
        return out + ">";
    }
    std::string out = "(";
    for (char ch : text) {
        if (ch == '\\' || ch == '(' || ch == ')') out += '\\';
        out += ch;
    }
    return out + ")";
}

} // namespace qor::PDFAWriter
