#pragma once

#include <string>
#include <string_view>

namespace qor {

// UTF-8 to Unicode scalars and back; broken or out-of-range input becomes U+FFFD.
std::string toUtf8(std::u32string_view text);
// The same, appended to `out`.
void appendUtf8(std::string& out, std::u32string_view text);
std::u32string fromUtf8(std::string_view text);

} // namespace qor
