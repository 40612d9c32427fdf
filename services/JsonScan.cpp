/*
 * Walks a JSON text from bracket to bracket and string to string, keeping a nesting depth, to pick
 * one integer out of the outermost object. jsonStringEnd steps over each string whole, so
 * brackets, commas and quotes inside it never reach the depth count. The text isn't validated:
 * closing braces and brackets count alike, and a text cut off midway still gives what had been
 * found by then.
 */
#include "services/JsonScan.h"

#include <charconv>
#include <utility>

namespace qor {

std::size_t jsonStringEnd(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        // An escaped quote must not end the string, and in \\" the second backslash must not hide
        // the quote that does.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return text.size();
}

std::optional<std::int64_t> jsonTopLevelInteger(std::string_view text, std::string_view name) {
    constexpr std::string_view blank = " \t\n\r";
    const std::size_t first = text.find_first_not_of(blank);
    if (first == std::string_view::npos || text[first] != '{') return std::nullopt;
    std::optional<std::int64_t> found;
    int depth = 0;
    // At the top level, whether the next string names a member.
    bool naming = false;
    for (std::size_t at = first; (at = text.find_first_of("\"[{]},", at)) != std::string_view::npos;) {
        const char c = text[at];
        if (c != '"') {
            ++at;
            if (c == '{' || c == '[')
                naming = ++depth == 1;
            else if ((c == '}' || c == ']') && --depth == 0)
                break; // the object ends: what follows is no member of it
            else if (c == ',')
                naming = depth == 1;
            continue;
        }
        const std::size_t end = jsonStringEnd(text, at);
        const bool named = end - at == name.size() + 2 && text.substr(at + 1, name.size()) == name;
        // Each top-level name uses up `naming` whether or not it matches, so in {"a":"id"} the
        // string "id" is taken for a value.
        if (depth == 1 && std::exchange(naming, false) && named) {
            // As when it is read, the last member of the name is the one that counts.
            found.reset();
            std::size_t value = text.find_first_not_of(blank, end);
            if (value != std::string_view::npos && text[value] == ':')
                value = text.find_first_not_of(blank, value + 1);
            else
                value = std::string_view::npos;
            std::int64_t number = 0;
            if (value != std::string_view::npos) {
                const auto [stop, failed] = std::from_chars(text.data() + value, text.data() + text.size(), number);
                const std::size_t after = static_cast<std::size_t>(stop - text.data());
                // 12.5 and 1e3 stop the parse at a character that can't follow a whole number, and
                // a number beyond 64 bits fails, so none of them counts.
                if (failed == std::errc{} &&
                    (after == text.size() || std::string_view(" \t\n\r,}").find(text[after]) != std::string_view::npos))
                    found = number;
            }
        }
        at = end;
    }
    return found;
}

} // namespace qor
