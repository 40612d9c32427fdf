/*
 * One scan skips over strings and keeps a stack of pending closers, saving a copy of it with each
 * cut position. The public functions filter those points or turn one into closed text. Positions
 * never decrease, so the last point keeps the most bytes.
 */
#include "reading/JsonCutPoints.h"

#include "base/Regex.h"

namespace qor {

namespace {

std::vector<JsonCutPoint> cutPoints(std::string_view bytes, bool memberEnds) {
    std::vector<JsonCutPoint> points;
    std::string stack;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            // The byte after a backslash can't end the string, so an escaped quote doesn't expose
            // later brackets to the stack.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
            stack.push_back('}');
            break;
        case '[':
            stack.push_back(']');
            points.push_back({i + 1, stack});
            break;
        case ']':
        case '}':
            if (stack.empty()) return points;
            stack.pop_back();
            points.push_back({i + 1, stack});
            break;
        case ',':
            // The comma itself is left out: [1,2 gives position 2, which closes to [1].
            if (!stack.empty() && (stack.back() == ']' || (memberEnds && stack.back() == '}')))
                points.push_back({i, stack});
            break;
        default:
            break;
        }
    }
    return points;
}

} // namespace

std::vector<JsonCutPoint> jsonCutPoints(std::string_view bytes) { return cutPoints(bytes, false); }

std::vector<std::size_t> jsonMemberEnds(std::string_view bytes) {
    std::vector<std::size_t> ends;
    // A single open brace marks the outer level: {"a":[1],"b":2} gives 8 twice, after the bracket
    // and at the comma, and nothing for the last member.
    for (const JsonCutPoint& point : cutPoints(bytes, true))
        if (point.closing == "}") ends.push_back(point.position);
    return ends;
}

std::optional<std::size_t> jsonClosedAt(std::string_view bytes) {
    for (const JsonCutPoint& point : jsonCutPoints(bytes))
        if (point.closing.empty()) return point.position;
    return std::nullopt;
}

std::string closedText(std::string_view bytes, const JsonCutPoint& point) {
    std::string text(bytes.substr(0, point.position));
    // Appended in reverse because the stack's last closer belongs to the innermost bracket.
    text.append(point.closing.rbegin(), point.closing.rend());
    return utf8(u16(text));
}

} // namespace qor
