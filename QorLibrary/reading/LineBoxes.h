#pragma once

// Boxes for the lines a model read off a page image. The model's own boxes are approximate; the
// page's recognised lines are measured. Each read line takes the box around the recognised lines
// whose letters and digits it holds, else a slice of a recognised line that holds its text, else
// keeps its own box. How far the model's coordinates drift from the page's is learnt per page
// from the sure pairs, one robust line per axis.

#include <services/PageMessages.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace qor {

namespace LineBoxes {

// The edit distance from a pattern to its closest stretch of a text, and that stretch's first
// and last position. None when either is empty.
struct Stretch {
    std::size_t distance = 0;
    std::size_t lo = 0;
    std::size_t hi = 0;
};
std::optional<Stretch> closest(const std::vector<int>& pattern, const std::vector<int>& text);

// The read lines in their order with new boxes; texts and types stay. Without recognised lines
// the read lines come back unchanged.
std::vector<PageElement> fit(const std::vector<PageElement>& read, const std::optional<std::vector<PageElement>>& ink);

} // namespace LineBoxes

} // namespace qor
