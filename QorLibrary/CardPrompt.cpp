/*
 * Turns a date written year first into "yyyy-MM-dd", or gives nothing when the text is missing,
 * has another form or names a day that doesn't exist.
 */
#include "CardPrompt.h"

#include <cstdio>
#include <regex>

namespace qor::CardPrompt {

int daysInMonth(int month, int year) {
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    if (month != 2) return 31;
    // 2000 is a leap year, 1900 is not.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return leap ? 29 : 28;
}

std::optional<std::string> isoDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::size_t start = 0, end = text->size();
    while (start < end && ((*text)[start] == ' ' || (*text)[start] == '\t')) ++start;
    while (end > start && ((*text)[end - 1] == ' ' || (*text)[end - 1] == '\t')) --end;
    // ECMAScript "." stops at a line break, so a date followed by one does not match.
    static const std::regex date(R"(^(\d{4})([-/.])(\d{1,2})\2(\d{1,2})(?:[T ]\d{1,2}:\d{2}.*)?$)");
    const std::string trimmed = text->substr(start, end - start);
    std::smatch match;
    if (!std::regex_match(trimmed, match, date)) return std::nullopt;
    // Group 2 is the separator, which the pattern wants twice, so "2024-3/5" has already failed.
    const int year = std::stoi(match[1]), month = std::stoi(match[3]), day = std::stoi(match[4]);
    // The month is checked before daysInMonth, which gives 31 for a month like 13.
    if (year < 1900 || year > 2200 || month < 1 || month > 12 || day < 1 || day > daysInMonth(month, year))
        return std::nullopt;
    char out[32];
    // "2024/3/5 14:30" becomes "2024-03-05".
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    return std::string(out);
}

}  // namespace qor::CardPrompt
