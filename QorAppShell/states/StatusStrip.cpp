#include "states/StatusStrip.h"

#include "appearance/TextTone.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace qor {

StatusStrip::StatusStrip(std::function<QColor()> tint, std::function<QColor()> ink, QWidget* parent)
    : QFrame(parent), tintColor(std::move(tint)), inkColor(std::move(ink)) {
    layoutRow = new QHBoxLayout(this);
    layoutRow->setContentsMargins(16, 8, 16, 8);
    layoutRow->setSpacing(8);
    restyle();
}

// Its texts keep the ink through their palettes: a sheet of its own would be read again, and the
// strip restyled, at every switch of appearance.
void StatusStrip::restyle() {
    for (QLabel* label : findChildren<QLabel*>()) keepTextTone(label, inkColor ? inkColor : tintColor);
}

bool StatusStrip::event(QEvent* event) {
    if (event->type() == QEvent::Polish || event->type() == QEvent::ChildPolished) restyle();
    return QFrame::event(event);
}

void StatusStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fill = tintColor();
    fill.setAlphaF(0.1f);
    p.fillRect(rect(), fill);
    QColor line = tintColor();
    line.setAlphaF(0.3f);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
}

} // namespace qor
