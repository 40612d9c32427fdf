/*
 * Wraps items onto lines in one routine, place(), which both measures and lays out.
 * heightForWidth() runs it without applying anything and setGeometry() runs it with apply set, so
 * the height asked for matches the height used.
 */
#include "controls/FlowLayout.h"

#include <QWidget>

namespace qor {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), gap(spacing) { setContentsMargins(0, 0, 0, 0); }

// QLayout leaves its items to the subclass; the loop ends when takeAt() returns null.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    // A line may hold a single item, so the largest item in each direction is the least that fits.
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
    QList<QList<std::pair<QLayoutItem*, QSize>>> lines;
    int x = 0;
    for (QLayoutItem* item : items) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // An item wider than the area gets a line of its own and overflows it. With width 100 and
        // gap 8, items of 40, 40 and 40 wrap before the third, as 96 + 40 > 100.
        if (lines.isEmpty() || (x > 0 && x + size.width() > area.width())) {
            lines.emplaceBack();
            x = 0;
        }
        lines.last().append(std::make_pair(item, size));
        x += size.width() + gap;
    }
    int y = area.y();
    for (const auto& line : lines) {
        int used = gap * (static_cast<int>(line.size()) - 1);
        int height = 0;
        for (const auto& [item, size] : line) {
            used += size.width();
            height = std::max(height, size.height());
        }
        const int spare = fills ? std::max(0, area.width() - used) : 0;
        const int count = static_cast<int>(line.size());
        x = area.x();
        for (int i = 0; i < count; ++i) {
            const auto& [item, size] = line[i];
            // The first items take the remainder one pixel each: 13 spare over 2 items gives 7 and
            // 6.
            const int width = size.width() + spare / count + (i < spare % count ? 1 : 0);
            if (apply) item->setGeometry(QRect(x, y, width, size.height()));
            x += width + gap;
        }
        y += height + gap;
    }
    // Drops the gap added after the last line.
    if (!lines.isEmpty()) y -= gap;
    return y - rect.y() + contentsMargins().bottom();
}

} // namespace qor
