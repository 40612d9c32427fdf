/*
 * Caches the label's wrapped heights by width, for one set of text and format at a time.
 */
#include "controls/MeasuredLabel.h"

namespace qor {

int MeasuredLabel::heightForWidth(int width) const {
    constexpr std::size_t widthsKept = 64;
    Measure now{text(), font(), contentsMargins(), margin(), indent(), wordWrap(), textFormat()};
    // Once 64 widths are kept, the next call starts over, whichever width it asks for.
    if (now != measuredIn || heights.size() >= widthsKept) {
        heights.clear();
        measuredIn = std::move(now);
    }
    if (const auto found = heights.find(width); found != heights.end()) return found->second;
    return heights[width] = QLabel::heightForWidth(width);
}

} // namespace qor

#include "moc_MeasuredLabel.cpp"
