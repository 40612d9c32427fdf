/*
 * Paints a rounded panel from colour functions and opacities, and offers a helper that clears a
 * layout. The colours are asked for at each paint, so a repaint picks up new ones.
 */
#include "custodyviews/CustodyPanel.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace qor {

CustodyPanel::CustodyPanel(Look look, QWidget* parent) : QFrame(parent), look(std::move(look)) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void CustodyPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    // Fill and edge are each optional; an empty function leaves that part undrawn.
    if (look.fill) {
        QColor fill = look.fill();
        // Scales the colour's own alpha: 0.8 at opacity 0.5 becomes 0.4.
        fill.setAlphaF(float(fill.alphaF() * look.fillOpacity));
        painter.fillPath(path, fill);
    }
    if (look.edge) {
        QColor edge = look.edge();
        edge.setAlphaF(float(edge.alphaF() * look.edgeOpacity));
        painter.setPen(QPen(edge, 1));
        painter.drawPath(path);
    }
}

void emptyLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so a widget whose signal led here outlives its
            // handler; hiding takes it off screen at once.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over ownership of the item, and deleting it does not delete its widget.
        delete item;
    }
}

} // namespace qor

#include "moc_CustodyPanel.cpp"
