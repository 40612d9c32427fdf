#pragma once

#include "QorPages/TextLayer.h"

#include <string>

namespace qor {

// Marks the lines of a page's text that are set clearly larger than the body
// text, or short and bold, with "### " or "#### ".
namespace TextLayerHeadings {

struct Line {
    std::u32string text;
    double size = 0;
    bool bold = false;
};

Line line(std::size_t from, std::size_t to, const AttributedText& text);
std::string marked(const AttributedText& text);

} // namespace TextLayerHeadings
} // namespace qor
