/*
 * Maps error codes to their words on the wire and back through one table, searched from the front
 * in both directions. Whatever the table lacks comes out as the generic failure, so neither
 * direction can fail.
 */
#include "services/ErrorCode.h"

#include <array>
#include <utility>

namespace qor {

namespace {

// The size must equal the number of entries: a larger one would leave pairs with a null word,
// which `errorCode` would then compare as text. A new code needs its line here, or it is sent as
// "failed".
constexpr std::array<std::pair<ErrorCode, const char*>, 15> rawValues{{
    {ErrorCode::failed, "failed"},
    {ErrorCode::notPDF, "notPDF"},
    {ErrorCode::damaged, "damaged"},
    {ErrorCode::pageDamaged, "pageDamaged"},
    {ErrorCode::locked, "locked"},
    {ErrorCode::noPages, "noPages"},
    {ErrorCode::tooLarge, "tooLarge"},
    {ErrorCode::outOfMemory, "outOfMemory"},
    {ErrorCode::timedOut, "timedOut"},
    {ErrorCode::tooLongForModel, "tooLongForModel"},
    {ErrorCode::modelNotLoaded, "modelNotLoaded"},
    {ErrorCode::modelMissing, "modelMissing"},
    {ErrorCode::serviceEnded, "serviceEnded"},
    {ErrorCode::tooManyPages, "tooManyPages"},
    {ErrorCode::memoryInUse, "memoryInUse"},
}};

} // namespace

const char* rawValue(ErrorCode code) {
    for (const auto& [known, raw] : rawValues)
        if (known == code) return raw;
    return "failed";
}

ErrorCode errorCode(std::string_view raw) {
    for (const auto& [known, value] : rawValues)
        if (raw == value) return known;
    return ErrorCode::failed;
}

// A code of a newer build is the generic kind here, never a reply that fails to decode.
ErrorCode JsonCoding<ErrorCode>::read(const Json& json, const std::string& path) {
    return errorCode(JsonCoding<std::string>::read(json, path));
}

} // namespace qor
