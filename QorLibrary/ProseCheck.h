#pragma once
// Number runs and money figures of a text, as the model-prose checks read them.
#include <string>
#include <string_view>
#include <vector>

#include "Regex.h"

namespace qor::ProseCheck {

// Runs of number characters and , . / - : with at least three number characters,
// trimmed of those separators at both ends, in text order.
std::vector<UText16> numberRuns(const UText16& text);
std::vector<std::string> numberRuns(std::string_view text);
// Number runs that read as money: digits and commas, one point, two digits.
std::vector<UText16> figureRuns(const UText16& text);
std::vector<std::string> figureRuns(std::string_view text);

} // namespace qor::ProseCheck
