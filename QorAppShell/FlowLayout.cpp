/*
 * Places items from left to right and starts a new row when the next one doesn't fit. One routine
 * walks the rows and returns the height they need, moving the items only when told to.
 */
#include "FlowLayout.h"

#include <QWidget>

namespace qor {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), gap(spacing) { setContentsMargins(0, 0, 0, 0); }

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

// The widest and the tallest item decide, since each item can end up on a row of its own.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), line = 0;
    for (QLayoutItem* item : items) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // QRect::right() is one less than the edge, hence the 1. In a width of 100 with gap 10,
        // items of 45 and 45 end exactly at 100 and share a row. The first item of a row never
        // wraps, however wide.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += line + gap;
            line = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + gap;
        line = std::max(line, size.height());
    }
    return y + line - rect.y() + contentsMargins().bottom();
}

} // namespace qor
