/*
 * Paints a capsule track with a fill proportional to one stored fraction. setProgress() turns done
 * and total into that fraction, and paintEvent() reads it back on the next repaint.
 */
#include "controls/QorProgressBar.h"

#include "theme/Theme.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace qor {

QorProgressBar::QorProgressBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Reading documents"));
    setProgress(0, 1);
}

void QorProgressBar::setProgress(double done, double total) {
    const double fresh = std::clamp(done / std::max(total, 1.0), 0.0, 1.0);
    // Set before the early return, so the constructor's setProgress(0, 1) still gives the bar its
    // spoken value although the fraction stays 0. 3 of 8 is 0.375, spoken as 38 percent.
    setAccessibleDescription(QLocale().toString(std::lround(fresh * 100)) + QLocale().percent());
    if (fresh == part) return;
    part = fresh;
    update();
}

void QorProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::muted());
    painter.drawRoundedRect(track, radius, radius);
    QColor outline = Theme::mutedForeground();
    outline.setAlphaF(0.5);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(track, radius, radius);
    if (part <= 0) return;
    QRectF fill = QRectF(rect());
    // Never narrower than the bar is high, so the rounded ends keep their shape: 1 percent of 200
    // pixels would be 2, but 8 are drawn.
    fill.setWidth(std::max(fill.height(), fill.width() * part));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent());
    painter.drawRoundedRect(fill, radius, radius);
}

} // namespace qor

#include "moc_QorProgressBar.cpp"
