#pragma once

// The words of names as the people pass compares them with a document's text: folded, with
// apostrophes joining a name's parts, and the tests of whether the text prints a name.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor::NameWords {

// The four apostrophes a name may hold: ' ’ ‘ `.
const std::vector<char32_t>& apostrophes();

// Folded (case and diacritics) and lower-cased words; apostrophes join "o'brien" and "ann's".
std::vector<std::string> nameWords(std::string_view text);
// The text is some consecutive words written together, at most one of them longer than one letter.
bool runsTogether(const std::string& text, const std::vector<std::string>& words);
// The name's comparison words written together, at least 5 characters, run together in the tokens:
// "Maxine" in "M A X I N E".
bool runsTogetherIn(std::string_view name, const std::vector<std::string>& tokens);
// words: the document's plain name key words and comparison words; tokens: its comparison words.
// A name of several words is printed only where they stand near one another.
bool isPrinted(std::string_view name, const std::set<std::string>& words, const std::vector<std::string>& tokens);

// The word set (plain name key words and comparison words) and the comparison words of a text.
struct DocumentWords {
    std::set<std::string> words;
    std::vector<std::string> tokens;
};
DocumentWords documentWords(std::string_view text);

} // namespace qor::NameWords
