#include "cards/CardDates.h"

#include "base/ModelText.h"
#include "base/Regex.h"

#include <charconv>
#include <cstdio>

namespace qor::CardPrompt {

namespace {

std::optional<int> decimal(std::string_view digits) {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

} // namespace

int daysInMonth(int month, int year) {
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    if (month != 2) return 31;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return leap ? 29 : 28;
}

std::optional<std::string> isoDate(const std::optional<std::string>& text) {
    static const Regex pattern(R"((\d{4})([-/.])(\d{1,2})\2(\d{1,2})(?:[T ]\d{1,2}:\d{2}.*)?)");
    if (!text) return std::nullopt;
    const UText16 trimmed = u16(trimSpacesAndTabs(*text));
    const auto match = pattern.first(trimmed);
    if (!match || match->start() != 0 || match->end() != trimmed.length()) return std::nullopt;
    // Digits of other scripts match \d but are no year: they fail here.
    const auto year = decimal(utf8(match->text(trimmed, 1)));
    const auto month = decimal(utf8(match->text(trimmed, 3)));
    const auto day = decimal(utf8(match->text(trimmed, 4)));
    if (!year || !month || !day) return std::nullopt;
    if (*year < 1900 || *year > 2200 || *month < 1 || *month > 12) return std::nullopt;
    if (*day < 1 || *day > daysInMonth(*month, *year)) return std::nullopt;
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", *year, *month, *day);
    return out;
}

} // namespace qor::CardPrompt
