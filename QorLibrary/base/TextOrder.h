#pragma once

// How the stores compare and order texts: canonically equivalent texts are equal, and order
// follows the Unicode scalar values of their composed forms; names shown to people sort in the
// locale's standard order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

bool isASCII(std::string_view text);

// The canonically composed (NFC) form.
std::string composed(std::string_view text);

struct TextLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// Case-insensitive, runs of digits by value, in the current locale: -1, 0 or 1.
int localizedStandardCompare(std::string_view a, std::string_view b);

// Each text's place among the texts once their case is folded, equal texts sharing one: in the
// standard order of the locale, named as ICU names them ("de_DE"), and for "C", "POSIX" or none in
// the order of the folded texts' UTF-8 bytes, as the person's lists order them.
std::vector<std::uint32_t> foldedRanks(const std::vector<std::string_view>& texts, const std::string& locale);

} // namespace qor
