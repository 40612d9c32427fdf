#pragma once

// Links to view or download a bill that an e-mail carries instead of the bill itself: secure
// addresses whose words, or the words around them in the plain text, speak of a bill, invoice,
// statement or receipt.

#include "mail/IntakeEmail.h"
#include "mail/WebAddress.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

struct IntakeBillLink {
    WebAddress url;
    std::string text;
    bool operator==(const IntakeBillLink&) const = default;
};

struct HtmlAnchor {
    std::string href; // character references decoded
    std::string text; // visible words
};

std::vector<IntakeBillLink> billLinks(const IntakeEmail& email);
std::vector<HtmlAnchor> htmlAnchors(std::string_view html);
std::optional<std::string> attributeValue(std::string_view name, std::string_view attributes);
// An https address with a host, blanks trimmed around it.
std::optional<WebAddress> secureLink(std::string_view text);

} // namespace qor
