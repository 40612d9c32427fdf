#pragma once
#include <optional>
#include <string>

namespace qor::Spending {

// Whole days from the first "yyyy-MM-dd" day to the second; nothing when either
// is absent or not such a day.
std::optional<long> daysBetween(const std::optional<std::string>& from, const std::optional<std::string>& to);

}
