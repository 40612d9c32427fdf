#include "appearance/MeasuredLabel.h"

#include <QEvent>

namespace qor {

MeasuredLabel::Setting MeasuredLabel::setting() const {
    return {text(), margin(), indent(), alignment(), wordWrap(), textFormat()};
}

int MeasuredLabel::heightForWidth(int width) const {
    Setting now = setting();
    if (now != measuredWith) {
        measured.fill({});
        measuredWith = std::move(now);
    }
    for (const Measured& m : measured)
        if (m.width == width) return m.height;
    const int height = QLabel::heightForWidth(width);
    measured[next] = {width, height};
    next = (next + 1) % measured.size();
    return height;
}

void MeasuredLabel::changeEvent(QEvent* event) {
    // A font, style, palette or contents margin change may change every height.
    measured.fill({});
    QLabel::changeEvent(event);
}

} // namespace qor

#include "moc_MeasuredLabel.cpp"
