#pragma once

// The card prompt's day checks, kept apart from the prompts so that the stores and the books can
// read a day without the model's vocabulary.

#include "base/CalendarDay.h"

#include <optional>
#include <string>

namespace qor::CardPrompt {

// The day a model's date text names, read as DayReading::card reads it; isoDate gives its "yyyy-MM-dd".
std::optional<CalendarDay> cardDay(const std::optional<std::string>& text);
std::optional<std::string> isoDate(const std::optional<std::string>& text);

int daysInMonth(int month, int year);

} // namespace qor::CardPrompt
