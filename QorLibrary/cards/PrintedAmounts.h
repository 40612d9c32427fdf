#pragma once
// Reading printed figures off page lines: number keys, line amounts, local
// formats, whole numbers, check-box cells and tax parts.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cards/DocumentCard.h"
#include "base/Regex.h"

namespace qor::FigureCheck {

std::string numberKey(std::string_view number);
std::vector<std::string> numberKeys(std::string_view number);
std::string amountKey(Cents cents);
std::optional<Cents> lineAmount(std::string_view line);
std::set<std::string> localeAmounts(const std::vector<std::string>& lines);
std::set<std::string> wholes(const std::vector<std::string>& lines, bool zeroDecimal);
bool isLabelOnlyLine(std::string_view line);
std::optional<std::vector<std::string>> checkboxCells(std::string_view line);
std::set<std::string> checkboxWholes(const std::vector<std::string>& lines);
std::pair<std::vector<Cents>, std::vector<bool>> taxParts(const std::vector<std::string>& lines);
bool isTaxLine(std::string_view loweredLine);

// Line tests shared by the passes.
bool isTotalLine(std::string_view line);
std::vector<std::string> letterWords(std::string_view text);
std::string lineLabel(std::string_view line);

// The same readers over many UTF-16 lines, for the page model.
// `lows`: the lines lower-cased; `integers`: the plain-integer matches of each line.
namespace text {
std::set<std::string> wholesOf(const std::vector<UText16>& lines, const std::vector<UText16>& lows, bool zeroDecimal,
                               const std::vector<std::vector<RegexMatch>>& integers);
std::pair<std::vector<Cents>, std::vector<bool>> taxPartsOf(const std::vector<UText16>& lines,
                                                            const std::vector<UText16>& lows);
void localeAmountsOf(const UText16& line, std::set<std::string>& into);
// What the whole number line[start, end) is printed as where it is no amount ("a postcode", "a phone
// number", "an account number", "a reference number", "a date"); none where it may be one. `low`:
// the line lower-cased.
std::optional<std::string> numberPrintedAs(const UText16& line, const UText16& low, int32_t start, int32_t end);
} // namespace text

} // namespace qor::FigureCheck
