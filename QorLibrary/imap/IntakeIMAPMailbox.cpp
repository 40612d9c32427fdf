// Mailbox names in IMAP's modified UTF-7 and the folder of one LIST response.

#include "imap/IntakeIMAPCommand.h"
#include "imap/IntakeIMAPReader.h"
#include "imap/IntakeIMAPText.h"
#include "mail/MailText.h"

#include <algorithm>

namespace qor {

namespace {

// Writes the collected UTF-16 units as one encoded run and empties them; with nothing pending it
// adds nothing. For example U+00E9 gives the bytes 00 E9, in base64 "AOk=", and so "&AOk-". The
// slash becomes a comma and the padding goes, as modified UTF-7 demands.
void flush(std::string& out, std::u16string& pending) {
    if (pending.empty()) return;
    std::string bytes;
    for (const char16_t unit : pending) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    std::string letters = MailText::base64(bytes);
    std::replace(letters.begin(), letters.end(), '/', ',');
    letters.erase(std::remove(letters.begin(), letters.end(), '='), letters.end());
    out += '&' + letters + '-';
    pending.clear();
}

// The scalars of UTF-8 text; an invalid sequence counts as U+FFFD.
std::u32string scalars(std::string_view text) {
    const std::string valid = MailText::repairedUTF8(text);
    std::u32string result;
    // The text was repaired first, so the lead byte alone gives the length and the following bytes
    // are there. For example C3 A9 gives 3 << 6 | 0x29, which is U+00E9.
    for (std::size_t at = 0; at < valid.size();) {
        const auto lead = static_cast<unsigned char>(valid[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(valid[at + i]) & 0x3F);
        result += c;
        at += length;
    }
    return result;
}

// UTF-16 with the high byte first, or none when it is not valid.
std::optional<std::string> fromUTF16(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        const auto unit = static_cast<char32_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                                static_cast<unsigned char>(bytes[at + 1]));
        // A low surrogate is valid only right after a high one, which takes it along below; met
        // here it stands alone.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit < 0xD800 || unit > 0xDBFF) {
            MailText::appendUTF8(out, unit);
            continue;
        }
        if (at + 3 >= bytes.size()) return std::nullopt;
        const auto low = static_cast<char32_t>((static_cast<unsigned char>(bytes[at + 2]) << 8) |
                                               static_cast<unsigned char>(bytes[at + 3]));
        if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
        // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600. The extra
        // step then passes over the low half.
        MailText::appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        at += 2;
    }
    return out;
}

std::string_view skipSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

} // namespace

// Printable ASCII stands for itself, except "&", which becomes "&-" because it opens a run.
// Everything else, control characters included, gathers in pending so that neighbours share one
// run. It has to be flushed before each plain character and once at the end, or the order would
// break or the tail be lost. "Entwürfe" becomes "Entw&APw-rfe".
std::string IntakeIMAPCommand::mailbox(std::string_view name) {
    std::string out;
    std::u16string pending;
    for (const char32_t c : scalars(name)) {
        if (c >= 0x20 && c <= 0x7E) {
            flush(out, pending);
            out += c == '&' ? std::string("&-") : std::string(1, static_cast<char>(c));
        } else if (c > 0xFFFF) {
            // UTF-16 needs two units above U+FFFF: for U+1F600 the offset is 0xF600, giving D83D
            // and DE00.
            pending += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            pending += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            pending += static_cast<char16_t>(c);
        }
    }
    flush(out, pending);
    return out;
}

// Undoes mailbox, but never fails: a run that doesn't decode to valid UTF-16 stays in the name as
// it was sent, with its "&" and "-", and so does everything from an "&" that no "-" follows.
std::string IntakeIMAPResponse::mailboxName(std::string_view encoded) {
    std::string out;
    for (;;) {
        const std::size_t amp = encoded.find('&');
        if (amp == std::string_view::npos) return out + std::string(encoded);
        out += encoded.substr(0, amp);
        const std::size_t dash = encoded.find('-', amp + 1);
        if (dash == std::string_view::npos) return out + std::string(encoded.substr(amp));
        const std::string_view run = encoded.substr(amp + 1, dash - amp - 1);
        if (run.empty()) {
            out += '&';
        } else {
            std::string letters(run);
            std::replace(letters.begin(), letters.end(), ',', '/');
            while (letters.size() % 4 != 0) letters += '=';
            const auto bytes = MailText::decodeBase64(letters);
            const auto text = bytes ? fromUTF16(*bytes) : std::nullopt;
            out += text ? *text : std::string(encoded.substr(amp, dash - amp + 1));
        }
        encoded.remove_prefix(dash + 1);
    }
}

// A backslash makes the next character plain, so "a\"b" yields a"b. None when the text doesn't
// open with a quote or ends before the closing one. The rest is a view into piece and lives no
// longer than its text.
std::optional<std::pair<std::string, std::string_view>> IntakeIMAPResponse::quoted(std::string_view piece) {
    if (piece.empty() || piece.front() != '"') return std::nullopt;
    std::string value;
    for (std::size_t at = 1; at < piece.size(); ++at) {
        const char c = piece[at];
        if (c == '\\') {
            if (++at == piece.size()) return std::nullopt;
            value += piece[at];
        } else if (c == '"') {
            return std::pair{value, piece.substr(at + 1)};
        } else {
            value += c;
        }
    }
    return std::nullopt;
}

// Reads flags, delimiter and name in turn; for * LIST (\HasNoChildren) "/" "Entw&APw-rfe" the
// result is "Entwürfe". None for another kind of line, a folder that can't be opened, a malformed
// delimiter or an empty name.
std::optional<std::string> IntakeIMAPResponse::folder(std::string_view line, const std::vector<std::string>& literals) {
    if (!IntakeIMAPText::upper(line.substr(0, 8)).starts_with("* LIST (")) return std::nullopt;
    const std::size_t close = line.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string flags = IntakeIMAPText::upper(line.substr(0, close));
    if (flags.find("\\NOSELECT") != std::string::npos || flags.find("\\NONEXISTENT") != std::string::npos)
        return std::nullopt;
    std::string_view rest = skipSpaces(line.substr(close + 1));
    // The delimiter itself is not kept; it is parsed just to find where the name begins.
    if (const auto delimiter = quoted(rest)) {
        rest = delimiter->second;
    } else if (IntakeIMAPText::upper(rest.substr(0, 3)) == "NIL") {
        rest.remove_prefix(3);
    } else {
        return std::nullopt;
    }
    rest = skipSpaces(rest);
    std::string name;
    if (const auto value = quoted(rest)) {
        name = value->first;
    } else if (rest.starts_with('{') && !literals.empty()) {
        name = MailText::repairedUTF8(literals.front());
    } else {
        const std::size_t first = rest.find_first_not_of(" \t");
        const std::size_t last = rest.find_last_not_of(" \t");
        if (first != std::string_view::npos) name = rest.substr(first, last - first + 1);
    }
    if (name.empty()) return std::nullopt;
    return mailboxName(name);
}

} // namespace qor
