/*
 * Answers heightForWidth from a map keyed by width, emptied by a change event or by a setting that
 * differs at the next lookup.
 */
#include "appearance/MeasuredLabel.h"

#include <QEvent>

namespace qor {

MeasuredLabel::Setting MeasuredLabel::setting() const {
    return {text(), margin(), indent(), alignment(), wordWrap(), textFormat()};
}

int MeasuredLabel::heightForWidth(int width) const {
    constexpr std::size_t widthsKept = 64;
    Setting now = setting();
    // Setters such as setText send no change event, so the setting is compared here; the 65th
    // width starts the map over.
    if (now != measuredWith || heights.size() >= widthsKept) {
        heights.clear();
        measuredWith = std::move(now);
    }
    if (const auto found = heights.find(width); found != heights.end()) return found->second;
    return heights[width] = QLabel::heightForWidth(width);
}

void MeasuredLabel::changeEvent(QEvent* event) {
    // A font, style, palette or contents margin change may change every height.
    heights.clear();
    QLabel::changeEvent(event);
}

} // namespace qor

#include "moc_MeasuredLabel.cpp"
