#pragma once

// The card prompt's day checks, kept apart from the prompts so that the stores and the books can
// read a day without the model's vocabulary.

#include <optional>
#include <string>

namespace qor::CardPrompt {

// The day a model's date text names, as "yyyy-MM-dd": a four-digit year, a month and a day of one
// or two digits, joined by the same "-", "/" or "." and optionally followed by a time; years 1900
// to 2200 and real days only. Spaces (any Unicode space separator) and tabs around it are ignored,
// line breaks are not.
std::optional<std::string> isoDate(const std::optional<std::string>& text);

int daysInMonth(int month, int year);

} // namespace qor::CardPrompt
