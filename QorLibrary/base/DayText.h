#pragma once

// Calendar days as "yyyy-MM-dd" texts, read from the many ways dates are printed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The day of a date cell: numeric forms by the day-first flag (a four-digit first part is always
// the year), then named months, then the user's locale. None when no reading fits; a numeric
// cell that is no real day gives none without trying the other readings.
std::optional<std::string> parseDay(std::string_view text, bool dayFirst);

// Whether numeric dates among the samples put the day first; the default when none tells.
bool guessDayFirst(const std::vector<std::string>& samples, bool fallback);

} // namespace qor
