#pragma once
// Checks of text a model wrote against the text printed on a document's pages: number runs and
// money figures, the dates a page prints, invented and dropped figures, and date repairs.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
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
// An all-numeric run of four or more that ends the digits of some page number.
bool isDigitTail(const UText16& run, const std::set<std::string>& pageKeys);

// Repairs of a model's date that the page prints in another way; each gives "yyyy-MM-dd" or none.
// The month and day the page prints without a year, in the year that puts it at most about three
// months before the reference date.
std::optional<std::string> yearlessDate(const std::string& date, std::string_view page,
                                        const std::optional<std::string>& reference);
// The same with the page's day-month pairs found once for many dates.
std::optional<std::string> yearlessDate(const std::string& date, const std::set<std::array<int, 2>>& printedPairs,
                                        const std::optional<std::string>& reference);
// The last day of a month the page prints with its year but no day.
std::optional<std::string> monthEndDate(const std::string& date, std::string_view page);
// Net terms of 7 to 120 days, or payment on receipt, counted from the issue date.
std::optional<std::string> dueDateFromTerms(std::string_view page, const std::optional<std::string>& issued);
// [month, day] printed without a year; [year, month] printed without a day.
std::set<std::array<int, 2>> dayMonthPairs(std::string_view text);
std::set<std::array<int, 2>> monthYearPairs(std::string_view text, bool expiry);

} // namespace qor::ProseCheck
