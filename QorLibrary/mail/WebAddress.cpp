/*
 * Splits an absolute address into scheme and host and refuses text that can't be one. The
 * characters and percent escapes of the whole text are checked first, so the later steps deal with
 * plain ASCII only. User data, port and path are cut away from the host; the text itself is kept
 * as written.
 */
#include "mail/WebAddress.h"

#include "mail/MailText.h"

namespace qor {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// RFC 3986's unreserved and reserved characters, and "%" of an escape.
bool isAddressChar(char c) {
    if (isAlpha(c) || isDigit(c)) return true;
    constexpr std::string_view others = "-._~:/?#[]@!$&'()*+,;=%";
    return others.find(c) != std::string_view::npos;
}

} // namespace

std::optional<WebAddress> WebAddress::parse(std::string_view text) {
    if (text.empty() || !isAlpha(text.front())) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isAddressChar(text[i])) return std::nullopt;
        // Both hex digits have to lie within the text, so an address ending in "%4" is refused.
        if (text[i] == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) return std::nullopt;
    }
    std::size_t colon = 0;
    while (colon < text.size() && (isAlpha(text[colon]) || isDigit(text[colon]) || text[colon] == '+' ||
                                   text[colon] == '-' || text[colon] == '.'))
        ++colon;
    if (colon == text.size() || text[colon] != ':') return std::nullopt;
    WebAddress address{std::string(text), MailText::asciiLower(text.substr(0, colon)), {}};
    const std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return address;
    std::string_view authority = rest.substr(2);
    // Cut at the first "/", "?" or "#" before looking for "@", so an "@" in the path or query
    // doesn't count.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 host holds colons of its own, so its port is looked for only after the bracket.
    // "[::1]:8080" gives the host "[::1]", brackets included, and the port "8080".
    if (host.starts_with("[")) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!port.empty() && !port.starts_with(":")) return std::nullopt;
        if (!port.empty()) port.remove_prefix(1);
    } else if (const std::size_t portColon = host.rfind(':'); portColon != std::string_view::npos) {
        port = host.substr(portColon + 1);
        host = host.substr(0, portColon);
    }
    // The port is only checked, not kept. An empty one, as in "example.com:", passes.
    for (const char c : port)
        if (!isDigit(c)) return std::nullopt;
    if (host.find_first_of("[]") != std::string_view::npos && !host.starts_with("[")) return std::nullopt;
    // The host keeps its case here; trimmedHost is what brings it to lower case for comparing.
    address.host = std::string(host);
    return address;
}

} // namespace qor
