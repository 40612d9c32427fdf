#pragma once

// The text a cited document's find bar looks for on the cited page. A passage is not always what
// the page prints: a search hit's passage starts with its section's heading path, and a reading's
// prose is the model's wording. The find text is therefore taken from what the page does print.

#include <cstddef>
#include <optional>
#include <string>

namespace qor::CitationFind {

inline constexpr std::size_t longest = 60;

// The preferred text where the page prints it; else the longest run of the passage's own words,
// one line's at a time and at most `longest` characters, that the page prints; none when the page
// prints no such run of two words or a figure, six characters at least. Letter case, runs of
// blanks and the Markdown marks around a word don't count.
std::optional<std::string> onPage(const std::optional<std::string>& preferred, const std::string& passage,
                                  const std::string& page);

} // namespace qor::CitationFind
