#pragma once

// Places where a JSON text cut off by its token budget can be closed: after an opening bracket,
// after a closing bracket or brace, and before a comma between list elements.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct JsonCutPoint {
    std::size_t position = 0; // bytes kept
    std::string closing;      // the "]" and "}" still open there, outermost first
    bool operator==(const JsonCutPoint&) const = default;
};

// In the order the scan meets them; a stray closing bracket at the top ends the scan.
std::vector<JsonCutPoint> jsonCutPoints(std::string_view bytes);
// Where each member of the outermost object ends (the comma after it), so a text cut inside one
// member can be closed before it.
std::vector<std::size_t> jsonMemberEnds(std::string_view bytes);
// Where the outermost object or list closed, when it did: whatever a reply wrote after that is
// past its JSON.
std::optional<std::size_t> jsonClosedAt(std::string_view bytes);
// The kept bytes and the brackets that close them, innermost first, as valid UTF-8.
std::string closedText(std::string_view bytes, const JsonCutPoint& point);

// What `read` makes of the longest closed prefix it takes: a prefix it refuses by throwing Refused
// only moves on to the next shorter one. None when it takes none.
template <class Refused, class Read>
auto longestReadable(std::string_view bytes, Read read) -> std::optional<decltype(read(bytes))> {
    const std::vector<JsonCutPoint> points = jsonCutPoints(bytes);
    for (auto point = points.rbegin(); point != points.rend(); ++point) {
        try {
            return read(closedText(bytes, *point));
        } catch (const Refused&) {}
    }
    return std::nullopt;
}

} // namespace qor
