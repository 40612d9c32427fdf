#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace qor {

// How far each page of a PDF is turned clockwise for display: 0, 90, 180 or 270. QtPdf renders
// turned pages upright but gives text outlines in the unturned page's axes.
namespace PdfPageTurns {

// One entry per page, read by qpdf in the same pass that checks the PDF before QtPdf may be given
// it: nothing when a size it declares is past PdfLimits (QorPages/PdfLimits.h) or qpdf cannot read
// it, and then QtPdf never sees it; no entries for a PDF locked by a password.
std::optional<std::vector<int>> of(std::string_view pdf);

} // namespace PdfPageTurns
} // namespace qor
