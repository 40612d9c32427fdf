/*
 * A timer moves a phase forward while the block is shown, and painting turns that phase into the
 * opacity of a rounded rectangle. Hiding stops the timer, so a hidden block asks for no repaints.
 */
#include "states/SkeletonBlock.h"

#include "theme/Theme.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

namespace qor {

SkeletonBlock::SkeletonBlock(int height, QWidget* parent) : QWidget(parent), pulse(new QTimer(this)) {
    setFixedHeight(height);
    setMinimumWidth(40);
    pulse->setInterval(50);
    connect(pulse, &QTimer::timeout, this, [this] {
        // Twenty ticks of 50 ms add 1, half a cosine turn: opacity is 1.0 at phase 0 and 0.5 at
        // phase 1.
        phase += 0.05;
        update();
    });
}

void SkeletonBlock::showEvent(QShowEvent*) { pulse->start(); }
void SkeletonBlock::hideEvent(QHideEvent*) { pulse->stop(); }

void SkeletonBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Between full and half opacity, one second each way.
    const double opacity = 0.75 + 0.25 * std::cos(phase * M_PI);
    QColor fill = Theme::muted();
    fill.setAlphaF(static_cast<float>(opacity));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect(), 6, 6);
}

} // namespace qor

#include "moc_SkeletonBlock.cpp"
