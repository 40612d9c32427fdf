/*
 * Paints a sidebar row by hand and lets an actions button share the right edge with the open
 * count. The button exists only when the caller passes a remove function; resizeEvent() keeps it
 * in place, and the enter and leave events change its visibility and then ask for a repaint.
 * countShown() and paintEvent() both read that visibility, so the number and the button do not
 * overlap. Deleting is offered in the button's menu and on a right click, and both run the same
 * function.
 */
#include "todos/CalendarScopeRow.h"

#include "appcore/LedgerText.h"
#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"

#include <theme/Theme.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace qor {

namespace {

constexpr int rowHeight = 32;
constexpr int menuSize = 24;

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// The parent is also the context of the action's connection, so remove is not called once the
// parent is gone. The action keeps its own copy of the function.
QMenu* deleteMenu(QWidget* parent, const std::function<void()>& remove) {
    auto* menu = new QMenu(parent);
    menu->addAction(symbolIcon(QStringLiteral("trash")), QStringLiteral("Delete"), parent, remove);
    return menu;
}

} // namespace

CalendarScopeRow::CalendarScopeRow(const QString& icon, const QString& title, qint64 count, bool on,
                                   std::function<void()> remove, QWidget* parent)
    : QAbstractButton(parent), icon(icon), title(title), count_(count), on(on), remove(std::move(remove)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(rowHeight);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(count > 0 ? QStringLiteral("%1, %2 open").arg(title).arg(count) : title);
    setCheckable(false);
    if (on) setAccessibleDescription(QStringLiteral("Selected"));
    // Here the plain name means the parameter, which has already been moved from, so the member is
    // read through this->. A row without the function stops here and leaves actions null, which
    // the other methods test for.
    if (!this->remove) return;
    actions = new QToolButton(this);
    actions->setObjectName(QStringLiteral("calendar.projectActions"));
    actions->setAutoRaise(true);
    actions->setIcon(symbolIcon(QStringLiteral("ellipsis"), Theme::mutedForeground()));
    actions->setIconSize(QSize(12, 12));
    actions->setFixedSize(menuSize, menuSize);
    actions->setToolTip(QStringLiteral("Project actions"));
    actions->setAccessibleName(QStringLiteral("Actions for ") + title);
    actions->setPopupMode(QToolButton::InstantPopup);
    actions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    actions->setMenu(deleteMenu(actions, this->remove));
    actions->setVisible(on);
    placeActions();
}

// A count below 1 is not shown. A row without an actions button keeps its count even when selected
// or hovered.
bool CalendarScopeRow::countShown() const { return count_ >= 1 && !(actions && actions->isVisible()); }

QSize CalendarScopeRow::sizeHint() const { return {200, rowHeight}; }

void CalendarScopeRow::placeActions() {
    // In a row 200 wide and 32 high the button lands at x = 200 - 4 - 24 = 172 and y = (32 - 24) /
    // 2 = 4.
    if (actions) actions->move(width() - 4 - menuSize, (height() - menuSize) / 2);
}

void CalendarScopeRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeActions();
}

void CalendarScopeRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovering = true;
    if (actions) actions->setVisible(true);
    update();
}

void CalendarScopeRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering = false;
    // Moving into the open menu takes the pointer off the row, so the button stays while its menu
    // is showing. A selected row keeps it in any case.
    if (actions) actions->setVisible(on || actions->menu()->isVisible());
    update();
}

void CalendarScopeRow::contextMenuEvent(QContextMenuEvent* event) {
    if (!remove) return;
    QMenu* menu = deleteMenu(this, remove);
    // popup() returns at once, so the menu cannot live on the stack. A new one is made for each
    // right click and deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CalendarScopeRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(area), 6, 6);
    // Selection wins over hover: a selected row keeps its accent tint under the pointer, a
    // stronger one in high contrast.
    if (on)
        p.fillPath(shape, withAlpha(Theme::accent(), Theme::currentAppearance().highContrast ? 0.2 : 0.1));
    else if (hovering)
        p.fillPath(shape, Theme::muted());
    if (on) {
        QPainterPath mark;
        // In a row 32 high the integer centre is 15, so the bar runs from 7.5 to 23.5.
        mark.addRoundedRect(QRectF(0, area.center().y() - 7.5, 3, 16), 1.5, 1.5);
        p.fillPath(mark, Theme::accent());
    }
    const QColor ink = on ? Theme::accent() : Theme::mutedForeground();
    const qreal ratio = devicePixelRatioF();
    int left = 8;
    p.drawPixmap(QRect(left, area.center().y() - 7, 14, 14), symbolPixmap(icon, ink, 14, ratio));
    left += 16 + 8;
    // The title gets what is left between the two ends. In a row 200 wide it starts at 32 and ends
    // at 191, at 168 when the button shows, or at 175 beside a count 12 pixels wide.
    int right = area.right() - 8;
    if (actions && actions->isVisible()) right = actions->x() - 4;
    if (countShown()) {
        const QString number = QString::number(count_);
        const int width = tabularWidth(appCaptionFont(), number);
        p.setFont(appCaptionFont());
        p.setPen(Theme::mutedForeground());
        drawTabularText(p, QRect(right - width, 0, width, area.height()), Qt::AlignRight | Qt::AlignVCenter, number);
        right -= width + 4;
    }
    p.setFont(appBodyFont());
    p.setPen(ink);
    // In a very narrow row the right end can fall left of the start, so the width is held at zero
    // or more.
    const QRect titleRect(left, 0, std::max(0, right - left), area.height());
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(appBodyFont()).elidedText(title, Qt::ElideRight, titleRect.width()));
}

} // namespace qor

#include "moc_CalendarScopeRow.cpp"
