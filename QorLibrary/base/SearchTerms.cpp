/*
 * Turns text into the words a search works with, along two separate paths. For full-text search,
 * searchTerms lower-cases and cuts the text, addTerm filters the pieces, and ftsQuery joins them
 * into one expression. For names, foldedWords drops accents and keeps short and common words too.
 */
#include "base/SearchTerms.h"

#include "base/Regex.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>

namespace qor {

const std::set<std::string>& searchStopWords() {
    static const std::set<std::string> words = {
        "a",   "an",   "and",  "are",  "as",  "at",  "be",  "by",   "did",  "do",    "does",  "for",   "from",
        "had", "has",  "have", "how",  "i",   "in",  "is",  "it",   "me",   "much",  "my",    "of",    "on",
        "or",  "the",  "that", "this", "to",  "was", "we",  "were", "what", "when",  "where", "which", "who",
        "why", "with", "you",  "your", "our", "us",  "get", "got",  "can",  "could", "would",
    };
    return words;
}

namespace {

// The dot counts as part of a piece so that an amount such as "42.10" stays one term.
bool keeps(UChar32 c) { return c == '.' || isLetterChar(c) || isNumberChar(c); }

void addTerm(UText16 piece, std::vector<std::string>& terms) {
    int32_t start = 0, end = piece.length();
    while (start < end && piece.charAt(start) == u'.') ++start;
    while (end > start && piece.charAt(end - 1) == u'.') --end;
    // "3.50." becomes "3.50"; a piece of dots alone ends up empty and fails the length check.
    piece = slice(piece, start, end);
    // Counts code points, so one character stored as a surrogate pair is still too short.
    if (piece.countChar32() < 2) return;
    std::string term = utf8(piece);
    if (searchStopWords().count(term) == 0) terms.push_back(std::move(term));
}

} // namespace

std::vector<std::string> searchTerms(std::string_view text) {
    std::vector<std::string> result;
    for (const UText16& piece : runsOf(lowered(u16(text)), keeps)) addTerm(piece, result);
    return result;
}

std::string ftsQuery(const std::vector<std::string>& terms) {
    std::string query;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        std::string phrase = terms[i];
        std::erase_if(phrase, [](char c) { return c == '"' || c == '\0'; });
        // "rent" and "42.10" give "rent" OR "42.10", each in its quotes; no terms give an empty
        // string.
        query += (i ? " OR \"" : "\"") + phrase + "\"";
    }
    return query;
}

std::vector<std::string> foldedWords(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // NFD parts "é" into "e" and a non-spacing mark, which the loop can then drop. If ICU fails,
    // the text is read undecomposed and composed accents stay.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    UText16 decomposed = u16(text);
    if (U_SUCCESS(status)) {
        UText16 normal = nfd->normalize(decomposed, status);
        if (U_SUCCESS(status)) decomposed = normal;
    }
    std::vector<std::string> words;
    UText16 word;
    const auto flush = [&] {
        if (word.isEmpty()) return;
        words.push_back(utf8(word.foldCase(U_FOLD_CASE_DEFAULT)));
        word.remove();
    };
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        // Skipped without a flush, or an accent would cut its word in two.
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        // A spacing mark stays inside its word, as in Devanagari.
        if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_MC_MASK)) != 0)
            word.append(c);
        else
            flush();
    }
    // The last word may have no separator after it to end it.
    flush();
    return words;
}

} // namespace qor
