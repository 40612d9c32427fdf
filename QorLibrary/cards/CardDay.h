#pragma once

// A day a card gives: a document's date, a due day, a statement line's day. A card read from a
// model holds calendar days only; a card read back from the library or from its JSON may meet a
// stored text that names no day ("2025-02-30"). Such a text is kept as it came, so that writing the
// card back loses and changes nothing, is shown as it is, and counts as no day wherever days are
// counted, compared or stepped through.

#include "base/CalendarDay.h"

#include <compare>
#include <optional>
#include <string>
#include <variant>

namespace qor {

class CardDay {
public:
    CardDay(CalendarDay day) : value_(day) {}
    // The day a stored or sent "yyyy-MM-dd" text names; a text that names none is kept.
    static CardDay fromText(std::string text);
    static CardDay fromText(const char* text) { return fromText(std::string(text)); }
    static std::optional<CardDay> fromText(const std::optional<std::string>& text);

    // The calendar day, or none for a kept text.
    std::optional<CalendarDay> day() const;
    // What is stored and sent: the day's "yyyy-MM-dd", or the kept text.
    std::string text() const;

    // Days order as days; a kept text orders by its text among them, as every day text did.
    friend bool operator==(const CardDay& a, const CardDay& b) { return a.text() == b.text(); }
    friend std::strong_ordering operator<=>(const CardDay& a, const CardDay& b) { return a.text() <=> b.text(); }

private:
    explicit CardDay(std::string kept) : value_(std::move(kept)) {}

    std::variant<CalendarDay, std::string> value_;
};

// The calendar day of a card's optional day; none when it is absent or a kept text.
std::optional<CalendarDay> dayOf(const std::optional<CardDay>& day);
// The stored text of a card's optional day; none when it is absent.
std::optional<std::string> textOf(const std::optional<CardDay>& day);

} // namespace qor
