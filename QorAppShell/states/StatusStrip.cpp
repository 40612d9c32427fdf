/*
 * Paints a faint band of the tint with a stronger line along the bottom edge, and keeps the labels
 * inside it in one colour. Callers fill the row themselves, so the labels are gone over again when
 * the strip or a child is polished.
 */
#include "states/StatusStrip.h"

#include "appearance/TextTone.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace qor {

StatusStrip::StatusStrip(Theme::Color tint, std::optional<Theme::Color> ink, QWidget* parent)
    : QFrame(parent), tintColor(tint), inkColor(ink) {
    layoutRow = new QHBoxLayout(this);
    layoutRow->setContentsMargins(16, 8, 16, 8);
    layoutRow->setSpacing(8);
    restyle();
}

// Each text, however late it was added, keeps the ink.
void StatusStrip::restyle() {
    // The search is recursive, so labels nested in other widgets are reached too.
    for (QLabel* label : findChildren<QLabel*>()) keepTextTone(label, inkColor.value_or(tintColor));
}

bool StatusStrip::event(QEvent* event) {
    if (event->type() == QEvent::Polish || event->type() == QEvent::ChildPolished) restyle();
    return QFrame::event(event);
}

void StatusStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fill = Theme::color(tintColor);
    fill.setAlphaF(0.1f);
    p.fillRect(rect(), fill);
    QColor line = Theme::color(tintColor);
    line.setAlphaF(0.3f);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
}

} // namespace qor

#include "moc_StatusStrip.cpp"
