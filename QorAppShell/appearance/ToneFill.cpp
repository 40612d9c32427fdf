/*
 * Fills the widget's rectangle with its corners rounded; the dot is the same fill with half its
 * side as the radius.
 */
#include "appearance/ToneFill.h"

#include <QPainter>
#include <QPainterPath>

namespace qor {

ToneFill::ToneFill(std::function<QColor()> t, int r, QWidget* parent)
    : QWidget(parent), tone(std::move(t)), radius(r) {}

void ToneFill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, tone());
}

// A side of 8 gives a radius of 4, a full circle.
ToneDot::ToneDot(std::function<QColor()> tone, int side, QWidget* parent)
    : ToneFill(std::move(tone), side / 2, parent) {
    setFixedSize(side, side);
    setAccessibleName(QString());
}

} // namespace qor

#include "moc_ToneFill.cpp"
