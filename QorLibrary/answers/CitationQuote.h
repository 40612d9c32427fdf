#pragma once

// The lines of a cited source that an answer's claims rest on, shown under each citation: for
// every claim that carries a citation marker, the piece of the source sharing its weightiest terms.

#include "records/AnswerRecords.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qor::CitationQuote {

struct Claim {
    std::int64_t number = 0; // 0 when the digits are no number
    std::string words;       // the line's text before the markers, back to the previous markers
    std::string line;
    bool operator==(const Claim&) const = default;
};

// The citations with their quotes found in the answer's claims, at most three each; a citation
// without text stays as it is.
std::vector<Citation> attach(const std::string& answer, std::vector<Citation> citations);

std::vector<Claim> claims(const std::string& answer);
std::vector<std::string> candidates(const std::string& source);
std::vector<std::string> quotes(const std::vector<Claim>& claims, const std::string& source);
std::vector<std::string> terms(const std::string& text);
// Amounts, reference numbers and dates weigh 8, years and small numbers 2, words 1.
std::int64_t score(const std::vector<std::string>& terms, const std::set<std::string>& in);
std::string plain(const std::string& piece);
std::string trim(const std::string& quote, const std::set<std::string>& claimTerms);

} // namespace qor::CitationQuote
