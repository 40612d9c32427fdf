/*
 * Turns counted phrases in already formatted English text into words that agree with their count.
 * The printf-style entry point formats its arguments first and hands the text to the scanner,
 * which cuts out one marked phrase after another and copies the text between them unchanged. The
 * helpers decide whether a phrase starts with a count and how its last word forms a plural.
 */
#include "services/Inflected.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace qor {
namespace {

constexpr std::string_view phraseStart = "^[";
constexpr std::string_view phraseEnd = "](inflect: true)";

bool isVowel(char letter) {
    return std::string_view("aeiou").find(static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))) !=
           std::string_view::npos;
}

std::string plural(std::string_view noun) {
    std::string word(noun);
    if (word.empty()) return word;
    const char last = word.back();
    // "entry" → "entries"; acronyms ("PDF") and vowel endings ("day") only take an s.
    if (last == 'y' && word.size() > 1 && !isVowel(word[word.size() - 2])) {
        word.pop_back();
        return word + "ies";
    }
    if (last == 's' || last == 'x' || last == 'z' || word.ends_with("ch") || word.ends_with("sh")) return word + "es";
    return word + "s";
}

// Whether text is a whole number in the form printf's %lld writes.
bool isCount(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// "3 document" → "3 documents": the last word agrees with the leading count.
std::string agree(std::string_view phrase) {
    const auto space = phrase.find(' ');
    const auto wordStart = phrase.find_last_of(' ');
    // The count is compared as text, so "-1" takes the plural as "0" does. A phrase with no space
    // or no leading count comes back as it is. With "3 open document" just the last word changes,
    // giving "3 open documents".
    if (space == std::string_view::npos || !isCount(phrase.substr(0, space)) || phrase.substr(0, space) == "1") {
        return std::string(phrase);
    }
    return std::string(phrase.substr(0, wordStart + 1)) + plural(phrase.substr(wordStart + 1));
}

} // namespace

std::string inflectText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    while (true) {
        const auto start = text.find(phraseStart);
        const auto end = start == std::string_view::npos ? start : text.find(phraseEnd, start);
        // An opening mark that is never closed ends the scan, and it stays in the result as plain
        // text.
        if (end == std::string_view::npos) break;
        result += text.substr(0, start);
        result += agree(text.substr(start + phraseStart.size(), end - start - phraseStart.size()));
        text.remove_prefix(end + phraseEnd.size());
    }
    result += text;
    return result;
}

std::string inflected(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so it runs on a copy and leaves args fresh for the real
    // formatting.
    va_list measuring;
    va_copy(measuring, args);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text;
    if (length > 0) {
        // vsnprintf also writes a terminating zero, which needs one extra char; the second resize
        // drops it again.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return inflectText(text);
}

} // namespace qor
