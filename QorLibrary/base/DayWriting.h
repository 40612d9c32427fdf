#pragma once

// A day written for a person in a locale's own way, from one of ICU's skeletons: "yMMMd" is "Mar 6,
// 2026" in American English and "06.03.2026" or "6. März 2026" in German, "yMMMM" is "March 2026".
// The locale is named as ICU and the system name it ("de_DE"). Each thread keeps a writer of every
// locale and skeleton it has written with: making one costs far more than writing with it.

#include "base/CalendarDay.h"

#include <optional>
#include <string>
#include <string_view>

namespace qor::DayWriting {

// None when ICU has no writer of the skeleton in the locale.
std::optional<std::string> written(CalendarDay day, std::string_view skeleton, const std::string& locale);

} // namespace qor::DayWriting
