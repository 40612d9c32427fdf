/*
 * Turns JSON values into text and back, rethrowing the library's errors without their prefix;
 * fallbackBlob builds the error object that encode returns when writing a value throws.
 */
#include "services/MessageCoding.h"

namespace qor::MessageCoding {
namespace {

// The library prefixes its texts with "[json.exception.<kind>.<number>] ", which says nothing to a person.
std::string withoutLibraryPrefix(std::string_view text) {
    if (text.starts_with("[json.exception.")) {
        const auto end = text.find("] ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

} // namespace

Blob fallbackBlob(std::string_view description) noexcept {
    const Json object = {{"error", "encode failed: " + withoutLibraryPrefix(description)}};
    // Invalid UTF-8 in the description is replaced here, where the default handler would throw,
    // and an exception leaving a noexcept function ends the program.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Blob dump(const Json& json) {
    try {
        return json.dump();
    } catch (const Json::exception& error) {
        throw std::runtime_error(withoutLibraryPrefix(error.what()));
    }
}

Json parse(std::string_view blob) {
    try {
        return Json::parse(blob);
    } catch (const Json::parse_error& error) {
        throw DecodingError("not valid JSON: " + withoutLibraryPrefix(error.what()));
    }
}

} // namespace qor::MessageCoding
