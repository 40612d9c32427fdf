#pragma once

// The HTML tools of the mail intake. They work on the UTF-8 bytes of a document, compare tag and
// attribute names without regard to ASCII case, take any input, and never scan again from a place
// where a search has failed.

#include <string>
#include <string_view>
#include <vector>

namespace qor {

inline constexpr std::size_t htmlReadBytes = 262'144;

// The visible words of HTML, separated by single blanks; each word cut to 100 characters.
std::string htmlText(std::string_view html);
// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&nbsp;" (as a plain space) and numeric references.
std::string decodeEntities(std::string_view text);
std::string escapeHTML(std::string_view text);
// Elements of `withContent` dropped through their closing tag (each replaced by `replacement`),
// tags of `tagsOnly` dropped alone.
std::string removeElements(std::string_view bytes, const std::vector<std::string_view>& withContent,
                           const std::vector<std::string_view>& tagsOnly, std::string_view replacement);

namespace HtmlBytes {
// The lower-case tag name right after a "<" at `at` (ASCII letters, digits, "_"), empty unless one
// to eight bytes long.
std::string tagName(std::string_view bytes, std::size_t at);
bool isWhiteByte(char c);
// Where "</" + name, white space and ">" begins at or after `from`, and where it ends.
std::pair<std::size_t, std::size_t> closingTag(std::string_view bytes, std::string_view name, std::size_t from);
} // namespace HtmlBytes

} // namespace qor
