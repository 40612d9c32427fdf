#pragma once

// Looks into a JSON text on one pass without reading it into a tree, for a text from a peer that
// is too large or of the wrong shape to be read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qor {

// Where the string that opens at `at` ends, past its closing quote; the text's end when it doesn't.
std::size_t jsonStringEnd(std::string_view text, std::size_t at);

// The whole number a JSON object's top-level member `name` holds, as reading the text would find
// it: a text too large to read may still say which request it answers. None when the text isn't an
// object, lacks the member, or its value isn't a whole number.
std::optional<std::int64_t> jsonTopLevelInteger(std::string_view text, std::string_view name);

} // namespace qor
