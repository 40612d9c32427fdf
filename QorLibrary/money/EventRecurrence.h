#pragma once

// Repeat rules of due events, as whole days of one fixed calendar.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

enum class RecurrenceRule { daily, weekly, monthly, quarterly, annually };

inline constexpr RecurrenceRule allRecurrenceRules[] = {RecurrenceRule::daily, RecurrenceRule::weekly,
                                                        RecurrenceRule::monthly, RecurrenceRule::quarterly,
                                                        RecurrenceRule::annually};

std::string_view rawValue(RecurrenceRule rule);
std::optional<RecurrenceRule> recurrenceRule(std::string_view rawValue);

// The start of a "y-m-d" day (out-of-range months and days roll over), and the day of a date.
std::optional<std::chrono::sys_days> dayDate(std::string_view text);
std::optional<std::string> dayText(std::chrono::sys_days date);

struct EventRecurrence {
    RecurrenceRule rule = RecurrenceRule::monthly;
    std::int64_t interval = 1;
    std::optional<std::string> endDate; // the last day an occurrence may fall on
    bool operator==(const EventRecurrence&) const = default;

    // The same rule and end with an interval of at least 1.
    EventRecurrence clampedStep() const;

    // The day k steps after the start day; month and year steps stop at the end of a shorter month
    // and are always counted from the start, so month ends never drift. None when the start is no
    // day, the step does not fit, or the result lies after the end day.
    static std::optional<std::string> nextDate(std::int64_t k, std::string_view start, RecurrenceRule rule,
                                               std::int64_t interval, const std::optional<std::string>& end);

    // At most count occurrences strictly after the day `after`, stepped from the anchor (else
    // from `after`), never the anchor itself, ascending.
    static std::vector<std::string> occurrences(const std::string& after, std::int64_t count,
                                                const std::optional<std::string>& anchor, RecurrenceRule rule,
                                                std::int64_t interval, const std::optional<std::string>& end);
};

} // namespace qor
