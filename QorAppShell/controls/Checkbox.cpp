/*
 * Draws the tick box and gives its click area and accessible value. The static functions need only
 * a centre point or a look, so a caller can use them without a widget. The widget paints the look
 * last given to setLook(); a click does not change that look by itself.
 */
#include "controls/Checkbox.h"

#include "theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace qor {

void Checkbox::paint(QPainter& painter, const QPointF& centre, Look look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A centre of (20, 20) gives a square from 12 to 28 on both axes.
    const QRectF square(centre.x() - box / 2.0, centre.y() - box / 2.0, box, box);
    QColor edge = Theme::mutedForeground();
    edge.setAlphaF(0.8f);
    if (look != Look::unticked) {
        edge = Theme::accent();
        QPainterPath fill;
        fill.addRoundedRect(square, Theme::smallRadius, Theme::smallRadius);
        painter.fillPath(fill, Theme::accent());
    }
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), Theme::smallRadius, Theme::smallRadius);
    painter.setPen(QPen(Theme::color(Theme::checkMark), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (look == Look::mixed) painter.drawLine(QPointF(centre.x() - 4, centre.y()), QPointF(centre.x() + 4, centre.y()));
    if (look == Look::ticked) {
        // The tick runs from the left, down to its low point and up to the right: around (10, 10)
        // it joins (6, 10), (8.8, 13) and (14, 6.5).
        const QPointF points[] = {
            {centre.x() - 4, centre.y()}, {centre.x() - 1.2, centre.y() + 3}, {centre.x() + 4, centre.y() - 3.5}};
        painter.drawPolyline(points, 3);
    }
    painter.restore();
}

QRectF Checkbox::hitArea(const QPointF& centre) {
    // Half is 8 + 6 = 14, so the area is 28 by 28, the same as the widget's sizeHint().
    const double half = box / 2.0 + reach;
    return {centre.x() - half, centre.y() - half, 2 * half, 2 * half};
}

QString Checkbox::accessibleValue(Look look) {
    switch (look) {
    case Look::mixed:
        return QStringLiteral("Mixed");
    case Look::ticked:
        return QStringLiteral("On");
    case Look::unticked:
        return QStringLiteral("Off");
    }
    return {};
}

Checkbox::Checkbox(const QString& label, std::function<void()> action, QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(label.isEmpty() ? QStringLiteral("Select") : label);
    setAccessibleDescription(accessibleValue(shown));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    // A box without an action of its own is driven by its owner's clicked connection.
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void Checkbox::setLook(bool on, bool mixed) {
    // Mixed wins over on: on and mixed together give the mixed look.
    shown = look(on, mixed);
    // The look is not Qt's checked state, so the description carries it and has to be written
    // again with each change.
    setAccessibleDescription(accessibleValue(shown));
    update();
}

void Checkbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()).center(), shown);
}

} // namespace qor

#include "moc_Checkbox.cpp"
