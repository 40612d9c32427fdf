#pragma once

// Cuts complete IMAP responses out of the bytes a server has sent: a line that ends with CR LF,
// or a line ending in a literal announcement, the announced raw bytes and the lines after them
// up to one that announces no further literal. It never reads from the network.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

// One complete response: its line pieces joined without their CR LF (a literal's announcement
// stays at the end of its piece) and its literals, byte for byte.
struct IntakeIMAPResponse {
    std::string text;
    std::vector<std::string> literals;

    bool operator==(const IntakeIMAPResponse&) const = default;

    // Reading one response line; see IntakeIMAPResponse.cpp and IntakeIMAPMailbox.cpp.
    static std::string tag(std::string_view line);
    static std::optional<std::string> status(std::string_view line);
    static std::string message(std::string_view line);
    static std::optional<std::set<std::string>> capabilities(std::string_view line);
    static std::optional<std::vector<std::int64_t>> searchUIDs(std::string_view line);
    // Hands each UID of a SEARCH response to take in the server's order; false for another line.
    static bool eachSearchUID(std::string_view line, const std::function<void(std::int64_t)>& take);
    static std::optional<std::int64_t> fetchUID(std::string_view line);

    static std::string mailboxName(std::string_view encoded);
    // The value of the quoted string at the start of piece and the rest after its closing quote.
    static std::optional<std::pair<std::string, std::string_view>> quoted(std::string_view piece);
    static std::optional<std::string> folder(std::string_view line, const std::vector<std::string>& literals);
};

struct IntakeIMAPReader {
    static constexpr std::size_t maxLineBytes = 1'048'576;
    static constexpr std::int64_t maxLiteralBytes = 268'435'456;
    // One response's literals: how many, and all their bytes together.
    static constexpr std::size_t maxLiterals = 64;
    static constexpr std::int64_t maxResponseLiteralBytes = maxLiteralBytes;
    // The failure of a server that sends more than any request of the client asks for.
    static constexpr const char* tooMuch =
        "The mail server sent far more than was asked for. Check the server name and port, then try again.";

    std::string buffer;
    std::string partial;
    std::vector<std::string> literals;
    // The bytes of `literals`.
    std::int64_t literalBytes = 0;

    // The next complete response, or none while its bytes have not all arrived; throws
    // IntakeIMAPError when a line, a literal or the literals of one response pass their limits.
    std::optional<IntakeIMAPResponse> next();

    static std::optional<std::int64_t> literalSize(std::string_view line);
};

} // namespace qor
