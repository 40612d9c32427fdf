/*
 * Turns stored text into a calendar day or a kept text, and back into text.
 */
#include "cards/CardDay.h"

#include "base/DayReading.h"

namespace qor {

CardDay CardDay::fromText(std::string text) {
    // The day is tried first, so the private text constructor only ever receives text that
    // DayReading::stored could not read.
    if (const auto day = DayReading::stored(text)) return CardDay(*day);
    return CardDay(std::move(text));
}

std::optional<CardDay> CardDay::fromText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return fromText(*text);
}

std::optional<CalendarDay> CardDay::day() const {
    if (const auto* day = std::get_if<CalendarDay>(&value_)) return *day;
    return std::nullopt;
}

std::string CardDay::text() const {
    if (const auto* day = std::get_if<CalendarDay>(&value_)) return day->iso();
    // The variant has just two alternatives, so the text must be present here.
    return std::get<std::string>(value_);
}

std::optional<CalendarDay> dayOf(const std::optional<CardDay>& day) { return day ? day->day() : std::nullopt; }

std::optional<std::string> textOf(const std::optional<CardDay>& day) {
    return day ? std::optional(day->text()) : std::nullopt;
}

} // namespace qor
