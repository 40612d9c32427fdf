#pragma once

#include <string_view>
#include <vector>

namespace qor {

// How far each page of a PDF is turned clockwise for display: 0, 90, 180 or 270. QtPdf renders
// turned pages upright but gives text outlines in the unturned page's axes.
namespace PdfPageTurns {

// One entry per page; empty when the bytes do not parse.
std::vector<int> of(std::string_view pdf);

} // namespace PdfPageTurns
} // namespace qor
