#pragma once

// A page printed as one tall page cut into US Letter pages, as vectors: the page becomes a form
// XObject that each new page draws scaled to the full width, shifted to its slice and clipped to
// it. Runs in the page service's readers: a printed page comes from outside (an e-mail's HTML), so
// whatever reads refuse of a PDF is refused here too, for the same reason.

#include "services/ErrorCode.h"
#include "services/SharedBytes.h"

#include <stdexcept>
#include <string>

namespace qor::LetterPages {

inline constexpr double letterWidth = 612;
inline constexpr double letterHeight = 792;
// Some hundred thousand lines of text; a page longer than that is refused, not cut.
inline constexpr int mostPages = 2000;
extern const char* const tooLong;

struct WriteError : std::runtime_error {
    WriteError(const std::string& what, ErrorCode code) : std::runtime_error(what), code(code) {}
    ErrorCode code;
};

// PDF data whose pages are 612 by 792 points, each the next slice of the first page of `printed`
// at the full width; the input unchanged when its first page has no size to cut. Throws
// WriteError when reads refuse the file or qpdf can't read it.
std::string data(const SharedBytes& printed);

} // namespace qor::LetterPages
