/*
 * Turns a growing buffer into whole responses, one per call of next. Pieces of an unfinished
 * response wait in partial and literals between calls, so the caller can append bytes to buffer
 * and call again. For "* 1 FETCH (BODY[] {5}", CR LF, "hello)", CR LF the text is "* 1 FETCH
 * (BODY[] {5})" and the literal "hello".
 */
#include "imap/IntakeIMAPReader.h"

#include "imap/IntakeIMAPError.h"
#include "mail/MailText.h"

#include <charconv>

namespace qor {

std::optional<IntakeIMAPResponse> IntakeIMAPReader::next() {
    for (;;) {
        const std::size_t end = buffer.find("\r\n");
        if (end == std::string::npos) {
            if (buffer.size() > maxLineBytes) throw IntakeIMAPError("The mail server sent a line too long to read.");
            return std::nullopt;
        }
        std::string line = MailText::repairedUTF8(std::string_view(buffer).substr(0, end));
        const std::optional<std::int64_t> size = literalSize(line);
        if (!size) {
            buffer.erase(0, end + 2);
            IntakeIMAPResponse response{partial + line, std::move(literals)};
            partial.clear();
            literals.clear();
            literalBytes = 0;
            return response;
        }
        if (*size > maxLiteralBytes) throw IntakeIMAPError("The mail server sent a message too large to read.");
        // Checked before the bytes arrive, so an excessive announcement is refused at once.
        // Subtracting avoids an overflow in the sum.
        if (literals.size() == maxLiterals || *size > maxResponseLiteralBytes - literalBytes)
            throw IntakeIMAPError(tooMuch);
        const auto bytes = static_cast<std::size_t>(*size);
        // Nothing has been consumed yet, so the next call reads the same line again.
        if (buffer.size() - end - 2 < bytes) return std::nullopt;
        literals.push_back(buffer.substr(end + 2, bytes));
        literalBytes += *size;
        partial += line;
        buffer.erase(0, end + 2 + bytes);
    }
}

// Accepts "{12}" and the non-synchronising "{12+}", both 12. A number too large for 64 bits counts
// as no announcement.
std::optional<std::int64_t> IntakeIMAPReader::literalSize(std::string_view line) {
    if (line.empty() || line.back() != '}') return std::nullopt;
    const std::size_t open = line.rfind('{');
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view digits = line.substr(open + 1, line.size() - open - 2);
    if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t size = 0;
    const auto [last, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (failure != std::errc() || last != digits.data() + digits.size()) return std::nullopt;
    return size;
}

} // namespace qor
