/*
 * Fills the circle inscribed in a fixed square, with no outline; the colour function must be set,
 * as calling an empty one throws.
 */
#include "appearance/ToneDot.h"

#include <QPainter>

namespace qor {

ToneDot::ToneDot(std::function<QColor()> t, int side, QWidget* parent) : QWidget(parent), tone(std::move(t)) {
    setFixedSize(side, side);
    setAccessibleName(QString());
}

void ToneDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone());
    painter.drawEllipse(QRectF(rect()));
}

} // namespace qor
