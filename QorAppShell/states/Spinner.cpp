/*
 * A timer advances an angle while the widget is shown, and painting draws twelve strokes whose
 * opacity depends on it, so the bright stroke seems to travel round.
 */
#include "states/Spinner.h"

#include "theme/Theme.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace qor {

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), timer(new QTimer(this)) {
    setFixedSize(size, size);
    timer->setInterval(80);
    connect(timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make a full turn in 0.96 s.
        angle = (angle + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { timer->start(); }
void Spinner::hideEvent(QHideEvent*) { timer->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = tint ? tint() : Theme::mutedForeground();
    const QPointF c = QRectF(rect()).center();
    const double r = std::min(width(), height()) / 2.0;
    for (int i = 0; i < 12; ++i) {
        QColor tick = color;
        // At angle 90, tick 3 gets 0 and is faintest, tick 2 gets 11 and is opaque. Adding 12
        // keeps the remainder from going negative.
        tick.setAlphaF(static_cast<float>(0.15 + 0.85 * ((12 + i - angle / 30) % 12) / 11.0));
        p.setPen(QPen(tick, std::max(1.5, r / 5), Qt::SolidLine, Qt::RoundCap));
        const double a = i * M_PI / 6;
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * r * 0.45, c + QPointF(std::cos(a), std::sin(a)) * r * 0.9);
    }
}

} // namespace qor

#include "moc_Spinner.cpp"
