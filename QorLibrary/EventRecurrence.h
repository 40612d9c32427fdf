#pragma once

// Repeat rules of due events, as whole days of one fixed calendar.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

enum class RecurrenceRule { daily, weekly, monthly, quarterly, annually };

std::string_view rawValue(RecurrenceRule rule);
std::optional<RecurrenceRule> recurrenceRule(std::string_view rawValue);

namespace EventRecurrence {

// The day k steps after the start day; month and year steps stop at the end of a shorter month
// and are always counted from the start, so month ends never drift. None when the start is no
// day, the step does not fit, or the result lies after the end day.
std::optional<std::string> nextDate(std::int64_t k, std::string_view start, RecurrenceRule rule, std::int64_t interval,
                                    const std::optional<std::string>& end);

} // namespace EventRecurrence
} // namespace qor
