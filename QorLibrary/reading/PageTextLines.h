#pragma once

// The text lines of a page, rebuilt from its stored elements.

#include <services/PageMessages.h>

#include <vector>

namespace qor {

// The elements in reading order, each one line, except that printed pieces standing side by side
// on one row of the page become one line whose cells are separated by " | ". A joined line keeps
// the first piece's type and takes the box around all its pieces. Never fails.
std::vector<PageElement> pageTextLines(const std::vector<PageElement>& elements);

} // namespace qor
