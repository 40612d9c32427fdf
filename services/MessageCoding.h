#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "services/JsonCoding.h"

namespace qor {

// One compact UTF-8 JSON text: a whole service message, or a stored element or table list.
using Blob = std::string;

// Every side encodes with encode and decodes with decode, so all three programs share one rule set.
namespace MessageCoding {

// {"error":"encode failed: <description>"}, the description escaped as a JSON string.
Blob fallbackBlob(std::string_view description) noexcept;
// Compact text of a JSON value; fails on text that is not UTF-8.
Blob dump(const Json& json);
// Throws DecodingError when the blob is not one JSON text.
Json parse(std::string_view blob);

// Never fails: a value that cannot be written yields the fallback blob, which no reply decodes.
template <class T>
Blob encode(const T& value) noexcept {
    try {
        return dump(toJson(value));
    } catch (const std::exception& error) {
        return fallbackBlob(error.what());
    } catch (...) {
        return fallbackBlob("unknown failure");
    }
}

// The whole record or a DecodingError naming what was missing or malformed; never a partial one.
template <class T>
T decode(std::string_view blob) {
    return fromJson<T>(parse(blob));
}

} // namespace MessageCoding
} // namespace qor
