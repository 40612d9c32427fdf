/*
 * Paints a button by hand as a capsule and runs the given action when clicked. A click leaves
 * active_ as it is; the look changes when the owner calls setActive.
 */
#include "people/EntityChip.h"

#include <theme/Theme.h>

#include <QPainter>
#include <QPainterPath>

namespace qor {

EntityChip::EntityChip(const QString& title, bool active, const QFont& font, std::function<void()> action,
                       QWidget* parent)
    : QAbstractButton(parent), active_(active) {
    setText(title);
    setFont(font);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    // Entering and leaving then trigger a repaint, which paintEvent needs because it reads
    // underMouse() while drawing.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void EntityChip::setActive(bool active) {
    active_ = active;
    update();
}

QSize EntityChip::sizeHint() const {
    const QFontMetrics metrics(font());
    // Leaves 12 px on either side of the centred title and 5 above and below: a 60 px title in a
    // 16 px high font gives 84 by 26.
    return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 10};
}

void EntityChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset lets the 1 px outline cover whole pixels instead of being cut at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    if (active_) {
        painter.fillPath(shape, Theme::accent());
    } else if (underMouse()) {
        painter.fillPath(shape, Theme::muted());
    }
    painter.setPen(QPen(active_ ? Theme::accent() : Theme::border(), 1));
    painter.drawPath(shape);
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accentStrong(), 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
    }
    painter.setPen(active_ ? Theme::accentForeground() : Theme::foreground());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace qor

#include "moc_EntityChip.cpp"
