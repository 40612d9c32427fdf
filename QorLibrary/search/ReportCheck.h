#pragma once

// Checks of a model-written report against the numbered source texts it was written from: the
// figures and dates no source prints, the citations of sources that do not exist and the file
// names no document of the library bears, told to the reader in one note after the text. Nothing
// is removed from the report.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor::ReportCheck {

inline constexpr const char* checkNotePrefix = "Check against the documents:";
inline constexpr const char* lengthNote = "This stopped early at its length limit, so the end is missing.";
inline constexpr const char* repeatNote =
    "This stopped where the model began to repeat itself, so the end may be missing.";

// documentNames: the names of every document of the library.
std::string withCheckNote(const std::string& text, const std::vector<std::string>& sources,
                          const std::vector<std::string>& documentNames);
std::optional<std::string> checkNote(const std::string& text, const std::vector<std::string>& sources,
                                     const std::vector<std::string>& documentNames);
// The note on file names alone, for an answer that has no numbered sources.
std::optional<std::string> nameNote(const std::string& text, const std::vector<std::string>& documentNames);
// The numbers of the bracketed citation lists ([2], [1, 3]).
std::set<std::int64_t> citedNumbers(std::string_view text);
// The length note and the check line at the end of a text, for showing under it.
std::optional<std::string> reportNotes(const std::string& text);
std::optional<std::string> checkLine(const std::string& text);
bool endsWithLengthNote(const std::string& text);

// Figures of the text no source prints, once each, in text order, as the text writes them.
std::vector<std::string> unsupportedFigures(const std::string& text, const std::vector<std::string>& sources);
// The figure is the total of the amounts the text lists above it.
bool isRecomputedTotal(const std::string& figure, const std::string& text, const std::vector<std::string>& sources);
std::vector<std::string> unsupportedDates(const std::string& text, const std::vector<std::string>& sources);
std::vector<std::int64_t> invalidCitations(const std::string& text, const std::vector<std::string>& sources);
// The file names the text writes (a word that ends in a document's extension), once each, in text
// order, that name no document: a document's name matches without regard to case, and so does
// its end after a space, as a name with spaces is only seen from its last word.
std::vector<std::string> unknownFileNames(const std::string& text, const std::vector<std::string>& documentNames);
// "a", "a or b", "a, b or c".
std::string spokenList(const std::vector<std::string>& items);
// The lines of a text at "\n", empty lines kept.
std::vector<std::string> textLines(const std::string& text);

// The amount of each total line (total, altogether, sum) rewritten as the sum of the amounts
// listed on the lines above it, back to the previous total line.
std::string fixTotals(const std::string& text);

} // namespace qor::ReportCheck
