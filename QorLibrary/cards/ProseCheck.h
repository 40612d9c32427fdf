#pragma once
// Checks of text a model wrote against the text printed on a document's pages: number runs and
// money figures, and the figures it invented or dropped. Its dates are mended by DateRepairs.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Regex.h"

namespace qor::ProseCheck {

// Runs of number characters and , . / - : with at least three number characters,
// trimmed of those separators at both ends, in text order.
std::vector<UText16> numberRuns(const UText16& text);
std::vector<std::string> numberRuns(std::string_view text);
// Digits and commas, one point, two digits.
bool isFigure(const UText16& run);
// Number runs that read as money: digits and commas, one point, two digits.
std::vector<UText16> figureRuns(const UText16& text);
std::vector<std::string> figureRuns(std::string_view text);

// The amounts a run can be read as in the home currency: commas as grouping, and as a decimal comma
// when it looks like one. A run past 64 bits is read as nothing.
std::vector<std::int64_t> spellings(const UText16& run);
// The candidates holding a figure that no number on the pages can be read as.
std::vector<std::string> pageFigures(const std::vector<std::string>& candidates, const std::vector<std::string>& pages);

struct Report {
    std::vector<std::string> invented; // numbers of the prose the pages do not bear out
    std::vector<std::string> dropped;  // figures of the pages the prose leaves out
    bool operator==(const Report&) const = default;
    bool isClean() const { return invented.empty() && dropped.empty(); }
    // What the model is told on its next attempt; empty for a clean report.
    std::string correction() const;
};
Report check(std::string_view prose, const std::vector<std::string>& pages);
// Some word of three letters or more that is no month's: "2025-11-12 at 10:30" or "le 3 mars à 9h"
// alone says nothing of a document but its day.
bool saysMoreThanADay(const UText16& text);
// An all-numeric run of four or more that ends the digits of some page number.
bool isDigitTail(const UText16& run, const std::set<std::string>& pageKeys);

} // namespace qor::ProseCheck
