#pragma once

// The one line shown to the person for any error, in every layer's words alike.

#include <exception>
#include <string>

namespace qor {

std::string fallbackErrorMessage();
// A system error's own words as a sentence; else what PlainError::report gives, with the fallback
// that asks to try again (logging what it cannot describe).
std::string userMessageText(const std::exception& error);
std::string userMessageText(const std::exception_ptr& error);

} // namespace qor
