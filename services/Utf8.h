#pragma once

#include <string>
#include <string_view>

// Checks of text that comes from outside: peers' messages, and the error texts that quote them.
namespace qor {

// Whether text is well-formed UTF-8: no stray or missing continuation bytes, overlong forms,
// surrogates or code points beyond U+10FFFF.
bool isUtf8(std::string_view text);

// The text with every byte that is not part of a well-formed sequence replaced by U+FFFD, so that
// a text quoting outside input can always be written as JSON.
std::string validUtf8(std::string_view text);

} // namespace qor
