#pragma once

#include <optional>
#include <string_view>

#include "services/JsonCoding.h"

namespace qor {

// What kind of failure a service's error reply reports, beside the message that names it for
// people. A reply that carries no code, or a code this build does not know, reads as `failed`,
// so peers of another build still understand each other.
enum class ErrorCode {
    failed,          // nothing more is known
    notPDF,          // the bytes are no PDF at all
    damaged,         // a PDF that no reading can open
    pageDamaged,     // one page of a PDF that opens can't be drawn
    locked,          // a PDF that needs a password
    noPages,         // a PDF without pages
    tooLarge,        // a file that declares more than may be read (sizes, counts, depth)
    outOfMemory,     // the read ran out of memory
    timedOut,        // the read passed its time budget
    tooLongForModel, // a request larger than the loaded model can ever take
    modelNotLoaded,  // the service could not load a model of the set
    modelMissing,    // a model file isn't on this computer
    serviceEnded,    // the service ended under the call (a crash, a kill at its limits)
    tooManyPages,    // more pages than one reading takes
    memoryInUse,     // the memory the application's services may take is held by others' work
};

const char* rawValue(ErrorCode code);
// Exact, case-sensitive match of a raw value; anything else gives `failed`.
ErrorCode errorCode(std::string_view rawValue);

template <>
struct JsonCoding<ErrorCode> {
    static Json write(ErrorCode code) { return rawValue(code); }
    static ErrorCode read(const Json& json, const std::string& path);
};

} // namespace qor
