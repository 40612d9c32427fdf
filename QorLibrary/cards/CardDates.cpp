/*
 * Reads the days in a model's date texts through DayReading and gives month lengths; absent or
 * unreadable text gives no day.
 */
#include "cards/CardDates.h"

#include "base/DayReading.h"

namespace qor::CardPrompt {

int daysInMonth(int month, int year) {
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    if (month != 2) return 31;
    // Century years are leap only when divisible by 400: 2000 gives 29, 1900 gives 28.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return leap ? 29 : 28;
}

std::optional<CalendarDay> cardDay(const std::optional<std::string>& text) {
    return text ? DayReading::card(*text) : std::nullopt;
}

std::optional<std::string> isoDate(const std::optional<std::string>& text) {
    const auto day = cardDay(text);
    return day ? std::optional(day->iso()) : std::nullopt;
}

} // namespace qor::CardPrompt
