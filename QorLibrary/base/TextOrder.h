#pragma once

// How the stores compare and order texts: canonically equivalent texts are equal, and order
// follows the Unicode scalar values of their composed forms; names shown to people sort in the
// locale's standard order.

#include <string>
#include <string_view>

namespace qor {

bool isASCII(std::string_view text);

// The canonically composed (NFC) form.
std::string composed(std::string_view text);

struct TextLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// Case-insensitive, runs of digits by value, in the current locale: -1, 0 or 1.
int localizedStandardCompare(std::string_view a, std::string_view b);

} // namespace qor
