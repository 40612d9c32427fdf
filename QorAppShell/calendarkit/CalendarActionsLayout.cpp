/*
 * Places a lead item and its actions either side by side or stacked, depending on the width.
 * shownActions and oneLine measure the actions, stacksAt picks the form, and place does the
 * arithmetic for both. heightForWidth runs place without moving anything and setGeometry runs it
 * again to move the items, so the promised height and the applied geometry come from the same
 * code. setGeometry also remembers the last form, so that the callback hears of changes alone.
 */
#include "calendarkit/CalendarActionsLayout.h"

#include <QWidget>

#include <algorithm>

namespace qor {
namespace {

int heightAt(const QLayoutItem* item, int width) {
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

} // namespace

CalendarActionsLayout::CalendarActionsLayout(int spacing, QWidget* parent) : QLayout(parent), gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt returns null once the list is empty, which ends the loop.
CalendarActionsLayout::~CalendarActionsLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void CalendarActionsLayout::addItem(QLayoutItem* item) { items.append(item); }

QLayoutItem* CalendarActionsLayout::takeAt(int index) {
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

QList<QLayoutItem*> CalendarActionsLayout::shownActions() const {
    QList<QLayoutItem*> shown;
    // Index 0 is the lead. Items of hidden widgets are empty and so take neither width nor gap.
    for (qsizetype i = 1; i < items.size(); ++i)
        if (!items[i]->isEmpty()) shown.append(items[i]);
    return shown;
}

int CalendarActionsLayout::oneLine(const QList<QLayoutItem*>& actions) const {
    int width = 0;
    // Each action adds a gap and the last one is taken off again: widths 60 and 80 with gap 8 give
    // 68 + 88 - 8 = 148.
    for (const QLayoutItem* action : actions) width += action->sizeHint().width() + gap;
    return actions.isEmpty() ? 0 : width - gap;
}

bool CalendarActionsLayout::stacksAt(int width) const {
    const QList<QLayoutItem*> actions = shownActions();
    if (items.isEmpty() || actions.isEmpty()) return false;
    const QMargins m = contentsMargins();
    const int lead = std::max(items.front()->minimumSize().width(), leadWidth);
    // With a lead of 160, gap 8 and actions of 148 the line needs 316 between the margins: 316
    // still fits, 315 stacks.
    return width - m.left() - m.right() < lead + gap + oneLine(actions);
}

QSize CalendarActionsLayout::sizeHint() const {
    const QList<QLayoutItem*> actions = shownActions();
    const QSize lead = items.isEmpty() ? QSize() : items.front()->sizeHint();
    int height = lead.height();
    for (const QLayoutItem* action : actions) height = std::max(height, action->sizeHint().height());
    const QMargins m = contentsMargins();
    const int width = std::max(lead.width(), leadWidth) + (actions.isEmpty() ? 0 : gap + oneLine(actions));
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

// The widest single item sets the minimum width, not the sum, so the layout can be narrowed to
// where it stacks.
QSize CalendarActionsLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// A height of 0 will do, since place reads the position and width of the rectangle but not its
// height.
int CalendarActionsLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

void CalendarActionsLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const bool wasUnder = under;
    under = stacksAt(rect.width());
    place(rect, true);
    // Called last, when the items are placed and the flag is updated, so a callback that sets off
    // another layout pass meets the new state.
    if (under != wasUnder && stackedChanged) stackedChanged(under);
}

int CalendarActionsLayout::place(const QRect& rect, bool apply) const {
    if (items.isEmpty()) return 0;
    const QRect area = rect.marginsRemoved(contentsMargins());
    QLayoutItem* lead = items.front();
    const QList<QLayoutItem*> actions = shownActions();
    if (!stacksAt(rect.width())) {
        const int line = oneLine(actions);
        const int room = actions.isEmpty() ? area.width() : area.width() - line - gap;
        const int leadHeight = heightAt(lead, room);
        int height = leadHeight;
        for (const QLayoutItem* action : actions) height = std::max(height, action->sizeHint().height());
        if (apply) {
            lead->setGeometry(QRect(area.x(), area.y() + (height - leadHeight) / 2, room, leadHeight));
            // QRect::right() is the last pixel inside, hence the + 1. In an area 400 wide from 0,
            // actions of 148 start at 252 and the lead has 244, which leaves the gap of 8.
            int x = area.right() + 1 - line;
            for (QLayoutItem* action : actions) {
                const QSize size = action->sizeHint();
                action->setGeometry(QRect(x, area.y() + (height - size.height()) / 2, size.width(), size.height()));
                x += size.width() + gap;
            }
        }
        return height + contentsMargins().top() + contentsMargins().bottom();
    }
    const int leadHeight = heightAt(lead, area.width());
    if (apply) lead->setGeometry(QRect(area.x(), area.y(), area.width(), leadHeight));
    // Under the lead the actions fill lines from the left, each centred on its line's height.
    QList<QList<QLayoutItem*>> lines;
    int x = area.x();
    for (QLayoutItem* action : actions) {
        const int width = std::min(action->sizeHint().width(), area.width());
        // The first action of a line stays there however wide it is. In a width of 200 with gap 8,
        // three actions of 90 start at 0, 98 and 196; the third would end at 286 and opens a new
        // line.
        if (lines.isEmpty() || (x > area.x() && x + width > area.right() + 1)) {
            lines.emplaceBack();
            x = area.x();
        }
        lines.last().append(action);
        x += width + gap;
    }
    int y = area.y() + leadHeight;
    for (const QList<QLayoutItem*>& line : lines) {
        y += gap;
        int height = 0;
        for (const QLayoutItem* action : line) height = std::max(height, action->sizeHint().height());
        x = area.x();
        for (QLayoutItem* action : line) {
            const QSize size(std::min(action->sizeHint().width(), area.width()), action->sizeHint().height());
            if (apply) action->setGeometry(QRect(QPoint(x, y + (height - size.height()) / 2), size));
            x += size.width() + gap;
        }
        y += height;
    }
    // y began below the top margin, so the difference already holds that margin and just the
    // bottom one is added.
    return y - rect.y() + contentsMargins().bottom();
}

} // namespace qor
