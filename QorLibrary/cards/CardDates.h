#pragma once

// The card prompt's day checks, kept apart from the prompts so that the stores and the books can
// read a day without the model's vocabulary.

#include <optional>
#include <string>

namespace qor::CardPrompt {

// The day a model's date text names, as "yyyy-MM-dd", read as DayReading::card reads it.
std::optional<std::string> isoDate(const std::optional<std::string>& text);

int daysInMonth(int month, int year);

} // namespace qor::CardPrompt
