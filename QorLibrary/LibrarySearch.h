#pragma once

// The search words of a text, shared by the library search and the document list's word matching.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor::LibrarySearch {

// The 50 words too common to search for.
const std::set<std::string>& stopWords();

// The text lower-cased and cut at every character that is not a letter, a number or "."; each
// piece trimmed of "."; pieces shorter than two characters and stop words dropped; order and
// repeats kept.
std::vector<std::string> terms(std::string_view text);

} // namespace qor::LibrarySearch
