/*
 * Reads Markdown line by line into a flat list of headings and list items, each with a level and
 * its parent's text. List items take their depth from the last heading, and a stack of open
 * entries supplies the parents.
 */
#include "studio/Outline.h"

#include <cctype>
#include <string_view>
#include <utility>

namespace qor::Outline {

namespace {

std::string_view trimmedBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The length of the list marker and its one space at the start of the line; 0 when there is none.
std::size_t markerLength(std::string_view line) {
    if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') return 2;
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    // Both the mark and the space after the digits must exist before they are read. "12. x" gives
    // 4.
    if (digits == 0 || digits + 1 >= line.size()) return 0;
    if ((line[digits] == '.' || line[digits] == ')') && line[digits + 1] == ' ') return digits + 2;
    return 0;
}

} // namespace

std::vector<Node> nodes(const std::string& text) {
    std::vector<Node> found;
    std::vector<std::pair<int, std::string>> stack;
    int headingLevel = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view raw = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string_view line = trimmedBlanks(raw);
        if (line.empty()) continue;
        std::size_t marks = 0;
        while (marks < line.size() && line[marks] == '#') ++marks;
        int level = 0;
        std::string_view body;
        if (marks > 0) {
            level = static_cast<int>(std::min<std::size_t>(marks, 1 << 20));
            // Set even when the heading turns out to have no text, so items below it still nest at
            // its depth.
            headingLevel = level;
            body = line.substr(marks);
        } else {
            const std::size_t marker = markerLength(line);
            if (marker == 0) continue;
            const std::size_t indentation = raw.find_first_not_of(' ');
            // Two spaces make one level: under a ## heading, an item is level 3 unindented and 4
            // with two or three spaces. Tabs do not count. The cap keeps the sum within int.
            level = headingLevel + static_cast<int>(std::min<std::size_t>(indentation, 1 << 20) / 2) + 1;
            body = line.substr(marker);
        }
        body = trimmedBlanks(body);
        if (body.empty()) continue;
        while (!stack.empty() && stack.back().first >= level) stack.pop_back();
        Node node{level, std::string(body), std::nullopt, marks > 0};
        // Entries at this level or deeper are gone from the stack, so its top is the nearest entry
        // above.
        if (!stack.empty()) node.parent = stack.back().second;
        stack.emplace_back(level, node.text);
        found.push_back(std::move(node));
    }
    return found;
}

} // namespace qor::Outline
