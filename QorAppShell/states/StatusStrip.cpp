#include "states/StatusStrip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace qor {

StatusStrip::StatusStrip(std::function<QColor()> tint, std::function<QColor()> ink, QWidget* parent)
    : QFrame(parent), tintColor(std::move(tint)), inkColor(std::move(ink)) {
    layoutRow = new QHBoxLayout(this);
    layoutRow->setContentsMargins(16, 8, 16, 8);
    layoutRow->setSpacing(8);
    restyle();
}

void StatusStrip::restyle() {
    const QColor ink = inkColor ? inkColor() : tintColor();
    // Setting a sheet changes the palette again; the same sheet must not be set twice.
    const QString sheet = QStringLiteral("QLabel { color: %1; }").arg(ink.name());
    if (styleSheet() != sheet) setStyleSheet(sheet);
}

bool StatusStrip::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) restyle();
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
