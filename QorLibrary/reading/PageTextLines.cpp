#include "reading/PageTextLines.h"

#include <algorithm>
#include <optional>

namespace qor {

namespace {

bool isPrinted(const PageElement& element) { return element.type == "print" || element.type == "printed"; }

// A printed piece's box when it can stand on one text row: four numbers, left before right,
// between 4 and 45 units tall.
std::optional<Box> rowBox(const PageElement& element) {
    if (!isPrinted(element) || !element.box || element.box->size() != 4) return std::nullopt;
    const Box& box = *element.box;
    const auto height = box[3] - box[1];
    if (box[0] >= box[2] || height < 4 || height > 45) return std::nullopt;
    return box;
}

// Whether the current piece continues the row of the piece just before it: of like height, sharing
// at least half the taller one, starting at most 8 units before the previous one ends and more
// than 15 units right of where it starts.
bool sameRow(const Box& previous, const Box& current) {
    const auto previousHeight = previous[3] - previous[1];
    const auto currentHeight = current[3] - current[1];
    const auto taller = std::max(previousHeight, currentHeight);
    const auto shorter = std::min(previousHeight, currentHeight);
    const auto overlap = std::min(previous[3], current[3]) - std::max(previous[1], current[1]);
    if (shorter * 22 < taller * 10) return false;
    if (taller > 2 * overlap) return false;
    if (current[0] < previous[2] - 8) return false;
    return previous[0] + 15 < current[0];
}

void join(PageElement& line, const PageElement& piece) {
    const bool bar =
        (!line.text.empty() && line.text.back() == '|') || (!piece.text.empty() && piece.text.front() == '|');
    line.text += (bar ? " " : " | ") + piece.text;
    Box& box = *line.box;
    const Box& next = *piece.box;
    box = {std::min(box[0], next[0]), std::min(box[1], next[1]), std::max(box[2], next[2]), std::max(box[3], next[3])};
}

} // namespace

std::vector<PageElement> pageTextLines(const std::vector<PageElement>& elements) {
    std::vector<PageElement> lines;
    // Each piece is compared with the piece just before it, not with the row built so far.
    std::optional<Box> previous;
    for (const PageElement& element : elements) {
        const std::optional<Box> box = rowBox(element);
        if (box && previous && !lines.empty() && sameRow(*previous, *box))
            join(lines.back(), element);
        else
            lines.push_back(element);
        previous = box;
    }
    return lines;
}

} // namespace qor
