#pragma once

// The periods a question names ("last month", "q3 2025", "since june", "between 2020 and 2023")
// as day bounds or whole years, by fixed patterns against a given today.

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// Day bounds ("yyyy-MM-dd", both included) or whole years; the empty filter narrows nothing.
struct DateFilter {
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::vector<int> years;
    bool operator==(const DateFilter&) const = default;

    bool isEmpty() const { return !from && !to && years.empty(); }
};

nlohmann::ordered_json toJson(const DateFilter& filter);
// Throws nlohmann::json::exception when "years" is missing or a value is of another type.
DateFilter dateFilterFromJson(const nlohmann::json& json);

namespace QuestionDates {

using Day = std::chrono::year_month_day;

// The calendar day of a moment in a time zone (an IANA name; an unknown one reads as UTC).
Day localDay(std::chrono::system_clock::time_point moment, const std::string& timeZone);
std::string dayText(const Day& day);
// The question lower-cased, apostrophes removed, split at every character that is neither a
// letter nor a number.
std::vector<std::string> words(std::string_view text);

DateFilter filter(std::string_view question, const Day& today);
// The filter when the question's words leave no other reading open; none for several years not
// joined by "between" ("from 2021 to 2023"), a month or quarter still to come named without a
// year, a span or day the calendar lacks, and month or season words the patterns don't read
// ("dec 2024", "März 2025", "summer 2025"), where the filter may be wider than the words.
std::optional<DateFilter> certainFilter(std::string_view question, const Day& today);
// The months, 1 to 12, that the question's month, season or quarter words name, in English and the
// other languages bank files write month names in; "may" only as a month ("in may", "may 2024").
std::set<int> namedMonths(std::string_view question);
// Whether the question names a month as the one something starts in ("What will my rent be from
// June?", "starting in June", "ab August", "à partir de juin"), which a document sent before then
// tells of.
bool namesAStart(std::string_view question);
// One day for "yesterday" or else "today"; none otherwise.
std::optional<DateFilter> dayWord(std::string_view question, const Day& today);
// The last day of the month; day 28 when there is no such month.
std::string lastDayText(int year, int month);
// 1 to 12 for a full English month name, none for anything else.
std::optional<int> monthNumber(std::string_view word);
const std::vector<std::string>& monthNames();

} // namespace QuestionDates

} // namespace qor
