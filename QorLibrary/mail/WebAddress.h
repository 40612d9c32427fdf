#pragma once

// An absolute web address as the mail intake reads one from a link or a line of text: parsed far
// enough to know its scheme and host.

#include <optional>
#include <string>
#include <string_view>

namespace qor {

struct WebAddress {
    std::string text;   // as written
    std::string scheme; // lower case
    std::string host;   // empty when the address has none

    // None when the text is no address: no scheme, a character that an address can't hold, a bad
    // percent escape or port.
    static std::optional<WebAddress> parse(std::string_view text);
    bool operator==(const WebAddress& other) const { return text == other.text; }
};

} // namespace qor
