#pragma once

// The words a search looks for in a text, shared by the library's search and the store's own
// matching of rows and quotes.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The 50 words too common to search for.
const std::set<std::string>& searchStopWords();
// The text lower-cased and cut at every character that is not a letter, a number or "."; each
// piece trimmed of "."; pieces shorter than two characters and stop words dropped; order and
// repeats kept.
std::vector<std::string> searchTerms(std::string_view text);
// Each term a quoted FTS5 phrase, its own double quotes removed, joined by " OR ": whatever the
// person typed is searched as plain words. NUL characters go too: FTS5 reads its expression only
// up to the first one and would refuse the rest as an unterminated string.
std::string ftsQuery(const std::vector<std::string>& terms);
// The words of a text as names are compared: case and accents folded, split at everything that is
// neither a letter nor a number.
std::vector<std::string> foldedWords(std::string_view text);

} // namespace qor
