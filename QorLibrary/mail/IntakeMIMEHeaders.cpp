// The header side of a message: entities split into fields and body, structured values with
// their parameters, encoded words, charsets, transfer decoders and dates.

#include "mail/IntakeMIME.h"
#include "mail/MailText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

namespace qor::IntakeMIME {
namespace {

using MailText::trimBlanks;

// Answers -1 for anything but a hex digit, which lets the decoders leave a malformed escape in the
// text as it was.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Header bytes as text: raw UTF-8 when the bytes are valid UTF-8, otherwise one character per byte.
std::string headerText(std::string_view bytes) {
    if (!hasNonASCII(bytes)) return std::string(bytes);
    // UTF-8 has to be tried first: any bytes at all can be read one character each, so the other
    // order would never find it.
    if (MailText::isValidUTF8(bytes)) return std::string(bytes);
    return MailText::latin1ToUTF8(bytes);
}

// Gives bytes, not yet text: "%C3%A9" becomes the two bytes C3 A9, which combineParameters decodes
// once all sections are joined. A "%" without two hex digits after it stays as it is.
std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// One section of a parameter that was cut up or encoded: `index` gives its place, and `encoded`
// says that its value holds percent escapes.
struct Piece {
    std::int64_t index = 0;
    std::string value;
    bool encoded = false;
};

// The whole text has to be a number with at most one sign: "12" and "+12" read, while "", "-",
// "1a" and "+-1" don't. On false `value` is left as it was.
bool readsAsInteger(std::string_view text, std::int64_t& value) {
    if (text.empty()) return false;
    std::string_view digits = text;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return false;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    // The negative side reaches one further. The magnitude is negated while still unsigned, so
    // that the lowest value, which has no positive counterpart, doesn't overflow.
    const std::uint64_t limit = negative ? 9'223'372'036'854'775'808ULL : 9'223'372'036'854'775'807ULL;
    if (magnitude > limit) return false;
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

std::string utf8Of(const icu::UnicodeString& text) {
    std::string out;
    return text.toUTF8String(out);
}

} // namespace

bool hasNonASCII(std::string_view text) {
    // `char` may be signed, and a byte from 0x80 up would then compare as negative; hence the
    // cast.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string latin1Bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    MailText::forEachChar(text, [&](char32_t c, std::size_t, std::size_t) { out += static_cast<char>(c & 0xFF); });
    return out;
}

// Undoes a reading of one character per byte: "Ã©" goes back to the bytes C3 A9, which are valid
// UTF-8 for "é". Where the bytes aren't valid UTF-8, the text comes back unchanged.
std::string repairHeaderText(std::string_view text) {
    if (!hasNonASCII(text)) return std::string(text);
    const std::string bytes = latin1Bytes(text);
    if (MailText::isValidUTF8(bytes)) return bytes;
    return std::string(text);
}

// The body is a view into `entity`, so the caller's bytes must outlive the result; the fields are
// copies. Line ends must be LF alone, or the blank line that ends the header isn't found.
Entity splitEntity(std::string_view entity) {
    Entity result;
    std::string_view headerBlock;
    // A leading LF means there are no fields and the rest is body. With no blank line anywhere,
    // everything is header and the body stays empty.
    if (!entity.empty() && entity.front() == '\n') {
        result.body = entity.substr(1);
    } else if (const std::size_t blank = entity.find("\n\n"); blank == std::string_view::npos) {
        headerBlock = entity;
    } else {
        headerBlock = entity.substr(0, blank);
        result.body = entity.substr(blank + 2);
    }
    const auto take = [&](const std::string& line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) return;
        // The line is read as text before it is trimmed, so that a trailing byte of a raw UTF-8
        // character is never taken for a no-break space.
        const std::string nameText = headerText(std::string_view(line).substr(0, colon));
        std::string name = MailText::lower(trimBlanks(nameText));
        // The first field of a name stands and later ones are ignored. Names are stored in lower
        // case, which the lookups rely on.
        if (result.fields.contains(name) || result.fields.size() == maxFields) return;
        const std::string valueText = headerText(std::string_view(line).substr(colon + 1));
        result.fields.emplace(std::move(name), std::string(trimBlanks(valueText)));
    };
    // Each line unfolded, joined where a line continues the one before it, and taken once the next
    // line begins: only the line at hand is held, however many lines the block has.
    std::string line;
    bool begun = false;
    bool overlong = false;
    const auto hold = [&](std::string_view piece) {
        // One piece too many discards the whole field, not just its end, and `overlong` keeps its
        // further lines out until the next field begins.
        if (overlong || line.size() + piece.size() > maxFieldBytes) {
            overlong = true;
            line.clear();
            return;
        }
        line.append(piece);
    };
    for (std::size_t at = 0; at < headerBlock.size();) {
        std::size_t end = headerBlock.find('\n', at);
        if (end == std::string_view::npos) end = headerBlock.size();
        const std::string_view piece = headerBlock.substr(at, end - at);
        at = end + 1;
        if (piece.empty()) continue;
        // A continuation keeps its leading blank and loses only the line feed: "Subject: a"
        // followed by " b" is taken as "a b". On the first line there is nothing to continue, so
        // it begins a field of its own.
        if ((piece.front() == ' ' || piece.front() == '\t') && begun) {
            hold(piece);
            continue;
        }
        if (begun && !overlong) take(line);
        line.clear();
        overlong = false;
        hold(piece);
        begun = true;
    }
    // The last field has no following line to set it off, so it is taken here.
    if (begun && !overlong) take(line);
    return result;
}

// A semicolon between quotes doesn't split: `a; name="x;y"` gives two pieces. The quotes stay in
// the pieces for unquote to remove.
std::vector<std::string_view> splitParameters(std::string_view text) {
    std::vector<std::string_view> pieces;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ';' && !quoted) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
            // The value and as many parameters as are read: the rest of the text is left unread.
            if (pieces.size() == maxParameters + 1) return pieces;
        }
    }
    // Pushed even when empty, so the answer has at least one piece and valueAndParameters can take
    // the front without asking.
    pieces.push_back(text.substr(start));
    return pieces;
}

// Text without a quote at both ends is only trimmed, its backslashes left alone. Inside quotes,
// one pass turns \" into a quote and a second turns each pair of backslashes into one.
std::string unquote(std::string_view text) {
    const std::string_view trimmed = trimBlanks(text);
    if (trimmed.size() < 2 || trimmed.front() != '"' || trimmed.back() != '"') return std::string(trimmed);
    const std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
    std::string quotes;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '"') {
            quotes += '"';
            ++i;
        } else {
            quotes += inner[i];
        }
    }
    std::string out;
    for (std::size_t i = 0; i < quotes.size(); ++i) {
        out += quotes[i];
        if (quotes[i] == '\\' && i + 1 < quotes.size() && quotes[i + 1] == '\\') ++i;
    }
    return out;
}

// Joins parameters sent in sections or with a charset: `filename*0*=utf-8''a%20` and
// `filename*1=b` together give `filename` as "a b". Plain parameters go straight into the result;
// the sections are gathered first, since they may come in any order.
Parameters combineParameters(const std::vector<std::pair<std::string, std::string>>& pairs) {
    Parameters result;
    std::map<std::string, std::vector<Piece>> sections;
    std::vector<std::string> order;
    for (const auto& [fullName, value] : pairs) {
        std::string_view name = fullName;
        const bool encoded = !name.empty() && name.back() == '*';
        if (encoded) name.remove_suffix(1);
        std::int64_t index = 0;
        std::string base;
        // With the closing star gone, "filename*0" splits into the base "filename" and section 0.
        // A name such as "filename*" has no number left and counts as a single section 0.
        if (const std::size_t star = name.rfind('*');
            star != std::string_view::npos && readsAsInteger(name.substr(star + 1), index)) {
            base = std::string(name.substr(0, star));
        } else if (encoded) {
            index = 0;
            base = std::string(name);
        } else {
            // The first plain value of a name stands.
            result.emplace(fullName, value);
            continue;
        }
        auto& list = sections[base];
        if (list.empty()) order.push_back(base);
        list.push_back({index, value, encoded});
    }
    for (const std::string& base : order) {
        auto& list = sections[base];
        // Sections with the same number keep the order they were written in, and both are joined.
        std::stable_sort(list.begin(), list.end(), [](const Piece& a, const Piece& b) { return a.index < b.index; });
        std::string charset = "utf-8";
        std::string bytes;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Piece& piece = list[i];
            if (!piece.encoded) {
                bytes += piece.value;
                continue;
            }
            std::string_view value = piece.value;
            // Only the first section names the charset, before the first apostrophe; the language
            // between the two is skipped. With fewer than two apostrophes the value is taken whole
            // and the charset stays UTF-8.
            if (i == 0) {
                const std::size_t first = value.find('\'');
                const std::size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
                if (second != std::string_view::npos) {
                    if (first > 0) charset = std::string(value.substr(0, first));
                    value = value.substr(second + 1);
                }
            }
            bytes += percentDecoded(value);
        }
        // Decoded after joining, because a character's bytes may be spread over two sections. This
        // replaces a plain parameter of the same name wherever it stood; if the decoding fails,
        // the plain one remains.
        if (auto text = decodeText(bytes, charset)) result[base] = std::move(*text);
    }
    return result;
}

// The value and the parameter names come back in lower case, while parameter values keep theirs,
// as boundaries and file names need.
std::pair<std::string, Parameters> valueAndParameters(std::string_view text) {
    const std::vector<std::string_view> pieces = splitParameters(text);
    std::string value = MailText::lower(trimBlanks(pieces.front()));
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::size_t equals = pieces[i].find('=');
        // A piece without "=" is passed over, such as the empty one after a closing semicolon.
        if (pieces[i].empty() || equals == std::string_view::npos) continue;
        pairs.emplace_back(MailText::lower(trimBlanks(pieces[i].substr(0, equals))),
                           unquote(pieces[i].substr(equals + 1)));
    }
    return {std::move(value), combineParameters(pairs)};
}

std::string decodeQuotedPrintable(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '=') {
            out += bytes[i];
            continue;
        }
        // A "=" at the end of a line joins it to the next. Only LF is looked for, since parse has
        // already removed the CR of each pair.
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (i + 2 < bytes.size()) {
            const int high = hexValue(bytes[i + 1]);
            const int low = hexValue(bytes[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        // Not an escape, so the "=" is kept and the characters after it are read as usual: "a=zz"
        // stays "a=zz".
        out += '=';
    }
    return out;
}

std::string decodeQ(std::string_view text) {
    std::string bytes(text);
    // Underscores turn to spaces before the escapes are read, so that an underscore sent as "=5F"
    // survives: "a_b=5Fc" gives "a b_c".
    std::replace(bytes.begin(), bytes.end(), '_', ' ');
    return decodeQuotedPrintable(bytes);
}

std::string decodeWords(std::string_view text) {
    // The encoded-word pattern "=\?([^?\s]+)\?([BbQq])\?([^?\s]*)\?=": none of its classes holds
    // "?", so the leftmost match at each place is found by a scan without backtracking.
    struct Word {
        std::size_t start, end;
        std::string_view charset, encoding, encoded;
    };
    // Finds the end of a run: the next "?", white space or the end of the text. Characters are
    // decoded whole, so that white space outside ASCII ends the run too.
    const auto runWithoutQuestion = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '?') {
            std::size_t next = end;
            if (MailText::isWhite(MailText::decodeAt(text, next))) break;
            end = next;
        }
        return end;
    };
    std::vector<Word> words;
    for (std::size_t at = text.find("=?"); at != std::string_view::npos; at = text.find("=?", at)) {
        const std::size_t charsetEnd = runWithoutQuestion(at + 2);
        // The length is tested before the characters behind the charset are read. In
        // "=?utf-8?Q?Caf=C3=A9?=" the charset ends at 7, "Q" stands at 8 and the encoded text
        // begins at 10.
        if (charsetEnd == at + 2 || charsetEnd + 3 > text.size() || text[charsetEnd] != '?' ||
            std::string_view("BbQq").find(text[charsetEnd + 1]) == std::string_view::npos ||
            text[charsetEnd + 2] != '?') {
            // Goes on one character further, not past the failed stretch, because a real word may
            // begin inside it, as in "=?=?utf-8?Q?a?=".
            ++at;
            continue;
        }
        const std::size_t encodedEnd = runWithoutQuestion(charsetEnd + 3);
        if (encodedEnd + 1 >= text.size() || text[encodedEnd] != '?' || text[encodedEnd + 1] != '=') {
            ++at;
            continue;
        }
        words.push_back({at, encodedEnd + 2, text.substr(at + 2, charsetEnd - at - 2), text.substr(charsetEnd + 1, 1),
                         text.substr(charsetEnd + 3, encodedEnd - charsetEnd - 3)});
        at = encodedEnd + 2;
    }
    if (words.empty()) return std::string(text);
    std::string out(text.substr(0, words.front().start));
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        if (i > 0) {
            const std::string_view between = text.substr(words[i - 1].end, word.start - words[i - 1].end);
            bool onlyWhite = true;
            MailText::forEachChar(between, [&](char32_t c, std::size_t, std::size_t) {
                if (!MailText::isWhite(c)) onlyWhite = false;
            });
            // White space alone between two encoded words is dropped, since it only separates the
            // pieces of one text; anything else there is kept with its blanks.
            if (!onlyWhite) out += between;
        }
        const bool b = word.encoding == "B" || word.encoding == "b";
        const std::string bytes = b ? MailText::decodeBase64Letters(word.encoded) : decodeQ(word.encoded);
        // A word whose bytes don't fit its charset stays in the text in its encoded form, so
        // nothing is lost.
        if (const auto decoded = decodeText(bytes, word.charset))
            out += *decoded;
        else
            out += text.substr(word.start, word.end - word.start);
    }
    out += text.substr(words.back().end);
    return out;
}

std::optional<std::string> decodeText(std::string_view bytes, std::string_view charset) {
    std::string name(charset);
    // Takes the first stretch that isn't empty between stars, which cuts off a language:
    // "utf-8*en" is looked up as "utf-8".
    for (std::size_t start = 0; start < charset.size();) {
        const std::size_t star = charset.find('*', start);
        const std::size_t end = star == std::string_view::npos ? charset.size() : star;
        if (end > start) {
            name = std::string(charset.substr(start, end - start));
            break;
        }
        start = end + 1;
    }
    const auto strictUTF8 = [&]() -> std::optional<std::string> {
        if (!MailText::isValidUTF8(bytes)) return std::nullopt;
        return std::string(bytes);
    };
    UErrorCode status = U_ZERO_ERROR;
    const char* iana = ucnv_getStandardName(name.c_str(), "IANA", &status);
    // A name that ICU doesn't list under IANA gets a second try among its MIME names.
    if (U_FAILURE(status) || !iana) {
        status = U_ZERO_ERROR;
        iana = ucnv_getStandardName(name.c_str(), "MIME", &status);
    }
    if (U_FAILURE(status) || !iana) return strictUTF8();
    status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(iana, &status), ucnv_close);
    if (U_FAILURE(status) || !converter) return strictUTF8();
    const std::string_view canonical = ucnv_getName(converter.get(), &status);
    if (canonical == "UTF-8") return strictUTF8();
    if (canonical == "ISO-8859-1") return MailText::latin1ToUTF8(bytes);
    // ICU would otherwise put a substitute character in place of bad bytes; stopping turns them
    // into an error, and the caller learns that the charset didn't fit.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString wide;
    // Room for two UTF-16 units per byte and 16 more. Text that doesn't fit ends in an error and
    // gives none, never a shortened text.
    const int32_t capacity = static_cast<int32_t>(std::min<std::size_t>(bytes.size() * 2 + 16, INT32_MAX / 2));
    char16_t* buffer = wide.getBuffer(capacity);
    char16_t* target = buffer;
    const char* source = bytes.data();
    ucnv_toUnicode(converter.get(), &target, buffer + capacity, &source, bytes.data() + bytes.size(), nullptr, true,
                   &status);
    // The string can't be used until its buffer is released with the length written, so this comes
    // before the status is looked at.
    wide.releaseBuffer(static_cast<int32_t>(target - buffer));
    if (U_FAILURE(status) || source != bytes.data() + bytes.size()) return std::nullopt;
    return utf8Of(wide);
}

std::optional<IntakeEmail::Date> parseDate(std::string_view value) {
    std::string_view text;
    // Leaves out a zone comment at the end: "1 Jul 2003 10:52:37 +0200 (CEST)" is read up to the
    // parenthesis.
    for (std::size_t start = 0; start < value.size();) {
        const std::size_t paren = value.find('(', start);
        const std::size_t end = paren == std::string_view::npos ? value.size() : paren;
        if (end > start) {
            text = trimBlanks(value.substr(start, end - start));
            break;
        }
        start = end + 1;
    }
    static constexpr std::array<const char16_t*, 5> patterns{
        u"EEE, d MMM yyyy HH:mm:ss Z", u"d MMM yyyy HH:mm:ss Z", u"EEE, d MMM yyyy HH:mm Z",
        u"EEE, d MMM yyyy HH:mm:ss zzz", u"d MMM yyyy HH:mm:ss zzz"};
    // Formatters are costly to make: each thread keeps its own.
    thread_local const auto formats = [] {
        std::array<std::unique_ptr<icu::SimpleDateFormat>, patterns.size()> made;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            // The fixed locale makes month and day names English whatever the machine's own
            // settings are.
            auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(patterns[i]),
                                                                  icu::Locale("en_US_POSIX"), status);
            if (U_FAILURE(status)) continue;
            // Strict reading refuses a day such as 31 Feb instead of moving it into March.
            format->setLenient(false);
            format->adoptTimeZone(icu::TimeZone::createTimeZone(u"GMT"));
            made[i] = std::move(format);
        }
        return made;
    }();
    const icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    for (const auto& format : formats) {
        if (!format) continue;
        icu::ParsePosition position(0);
        const UDate date = format->parse(wide, position);
        // The pattern has to use up the whole text. Without this, one that fits only the beginning
        // would be accepted and the rest silently ignored.
        if (position.getErrorIndex() >= 0 || position.getIndex() != wide.length()) continue;
        // ICU counts milliseconds since the start of 1970 in UTC, so the zone in the text is
        // already worked in.
        return IntakeEmail::Date(std::chrono::milliseconds(static_cast<std::int64_t>(date)));
    }
    return std::nullopt;
}

} // namespace qor::IntakeMIME
