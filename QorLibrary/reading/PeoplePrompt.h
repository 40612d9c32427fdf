#pragma once

// What the people pass asks the model: who and what one document names, and how it links them.

#include "people/DocumentPeople.h"

#include <services/GenerationMessages.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor::PeoplePrompt {

extern const char* const prompt;
// The ten relation keys, in the order the prompt names them.
const std::vector<std::string>& predicates();
const std::string& schema();

// The four apostrophes a name may hold: ' ’ ‘ `.
const std::vector<char32_t>& apostrophes();
// Refused as a person's whole name.
const std::set<std::string>& familyWords();

// Folded (case and diacritics) and lower-cased words; apostrophes join "o'brien" and "ann's".
std::vector<std::string> nameWords(std::string_view text);
// The text is some consecutive words written together, at most one of them longer than one letter.
bool runsTogether(const std::string& text, const std::vector<std::string>& words);
// words: the document's plain name key words and comparison words; tokens: its comparison words.
bool isPrinted(std::string_view name, const std::set<std::string>& words, const std::vector<std::string>& tokens);

// The word set (plain name key words and comparison words) and the comparison words of a text.
struct DocumentWords {
    std::set<std::string> words;
    std::vector<std::string> tokens;
};
DocumentWords documentWords(std::string_view text);

GenerateRequest request(const std::string& text, const std::string& issuer);
// Only names the text prints, each once, and relations between them or with the issuer; throws
// CardPrompt::ReplyDecodingError when the reply is not of the people form.
DocumentPeople people(std::string_view reply, const std::string& text, const std::string& issuer);

} // namespace qor::PeoplePrompt
