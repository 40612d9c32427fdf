#pragma once

#include <string>
#include <string_view>

// UTF-8 as it comes from outside (peers' messages, the error texts that quote them, a document's
// own texts) and Unicode scalars: one reading of a well-formed sequence, and one repair of what is
// not one.
namespace qor {

// Whether text is well-formed UTF-8: no stray or missing continuation bytes, overlong forms,
// surrogates or code points beyond U+10FFFF.
bool isUtf8(std::string_view text);

// The text with every byte that is not part of a well-formed sequence replaced by U+FFFD, so that
// a text quoting outside input can always be written as JSON.
std::string validUtf8(std::string_view text);

// The scalars of a UTF-8 text, repaired as validUtf8 repairs it: a byte outside a well-formed
// sequence reads as U+FFFD.
std::u32string fromUtf8(std::string_view text);
// Unicode scalars as UTF-8; a surrogate or a value beyond U+10FFFF becomes U+FFFD.
std::string toUtf8(std::u32string_view text);
// The same, appended to `out`.
void appendUtf8(std::string& out, std::u32string_view text);

} // namespace qor
