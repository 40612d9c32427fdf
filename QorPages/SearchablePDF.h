#pragma once

#include "QorPages/PageGeometry.h"
#include "services/ErrorCode.h"
#include "services/PageMessages.h"
#include "services/SharedBytes.h"

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// Copies a PDF page by page and lays an invisible text layer over every page for
// which elements are given, each element's text stretched over its box. Pages that
// already show text are redrawn from their scanned image, or as a picture drawn by the page
// reader, so the old layer does not reach the copy. The copy ends in a classic cross-reference
// table. A file the page reader refuses to open is refused here too, for the same reason: the
// copy is made in the page service, under its limits, never in the application.
namespace SearchablePDF {

extern const char* const creator;

struct WriteError : std::runtime_error {
    explicit WriteError(const std::string& what, ErrorCode code = ErrorCode::failed)
        : std::runtime_error(what), code(code) {}
    ErrorCode code;
};

// Entry k belongs to page k + 1; an absent entry, or one of pictures only, adds no text.
using Elements = std::optional<std::vector<std::optional<std::vector<PageElement>>>>;
using InfoMap = std::map<std::string, std::string>;

std::string data(std::string_view original, const Elements& elements, const InfoMap& info, bool pdfa);
std::string data(const SharedBytes& original, const Elements& elements, const InfoMap& info);
void write(std::string_view original, const Elements& elements, const InfoMap& info, const std::filesystem::path& to);
std::string page(std::int64_t index, std::string_view original, const std::vector<PageElement>& lines);
// The element's rectangle in a page rectangle (origin bottom-left); none for an unusable box.
std::optional<PdfRect> rect(const PageElement& element, const PdfRect& pageRect);

} // namespace SearchablePDF
} // namespace qor
