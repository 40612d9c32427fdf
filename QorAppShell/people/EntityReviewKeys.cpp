/*
 * Turns key presses on a list widget into a selection index and calls to the page's actions, and
 * draws the rows that show it. A press runs through eventFilter, press and moved to setSelected,
 * which signals the change and then scrolls to the row. setCount has to come first, because keys
 * are refused while the count is zero. EntityRowFrame does not know the index: its ring changes
 * only when setSelected is called on the frame itself.
 */
#include "people/EntityReviewKeys.h"

#include <theme/Theme.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace qor {
namespace {

// Takes Qt's general interface effects being switched off as the wish for less motion.
bool reduceMotion() { return !QApplication::isEffectEnabled(Qt::UI_General); }

// Says "selected" for the ringed row.
class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::ListItem) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        // The cast holds because rowAccessible creates this object only after a qobject_cast to
        // EntityRowFrame has succeeded.
        s.selected = static_cast<EntityRowFrame*>(widget())->isSelected();
        return s;
    }
};

QAccessibleInterface* rowAccessible(const QString& key, QObject* object) {
    // Has to match the class name in the meta-object, namespace included; renaming or moving the
    // class means changing this string too. Null leaves the object to other factories.
    if (key != QLatin1String("qor::EntityRowFrame")) return nullptr;
    auto* row = qobject_cast<EntityRowFrame*>(object);
    return row ? new RowAccessible(row) : nullptr;
}

} // namespace

EntityReviewKeys::EntityReviewKeys(QWidget* list, QScrollArea* scroll, QObject* parent)
    : QObject(parent), list_(list), scroll_(scroll) {
    list_->setFocusPolicy(Qt::StrongFocus);
    list_->installEventFilter(this);
}

void EntityReviewKeys::setSelected(int index) {
    // Stops repeated signals and scrolls. The index is not clamped here; moved() and kept() do
    // that for their callers.
    if (index == selected_) return;
    selected_ = index;
    emit selectionChanged(selected_);
    // Comes after the signal, so listeners can update their rows before the locator looks one up.
    scrollToSelection();
}

void EntityReviewKeys::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    setSelected(kept(selected_, count));
}

// Selection 4 in a list cut to 3 rows becomes 2; selection 1 of 5 stays 1; an empty list gives 0.
int EntityReviewKeys::kept(int selected, int count) { return std::min(selected, std::max(count - 1, 0)); }

std::optional<int> EntityReviewKeys::moved(int key, int selected, int count) {
    // Stops at the ends without wrapping: with 3 rows, Down from 2 stays 2 and Up from 0 stays 0.
    // A count of 0 would give -1 here, which press() rules out beforehand.
    if (key == Qt::Key_Down || key == Qt::Key_J) return std::min(count - 1, selected + 1);
    if (key == Qt::Key_Up || key == Qt::Key_K) return std::max(selected - 1, 0);
    return std::nullopt;
}

bool EntityReviewKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    return press(static_cast<QKeyEvent*>(event)->key());
}

bool EntityReviewKeys::press(int key) {
    if (count_ < 1) return false;
    if (const auto to = moved(key, selected_, count_)) {
        setSelected(*to);
        return true;
    }
    // The key counts as taken even when its action is unset, so it does not travel on to another
    // widget.
    const auto call = [this](const std::function<void(int)>& action) {
        if (action) action(selected_);
        return true;
    };
    if (key == Qt::Key_M) return call(actions_.merge);
    if (key == Qt::Key_S) return call(actions_.separate);
    if (key == Qt::Key_Return) return call(actions_.open);
    return false;
}

void EntityReviewKeys::scrollToSelection() {
    if (!locate_ || !scroll_) return;
    if (QWidget* row = locate_(selected_)) scrollToAnimated(scroll_, row);
}

void scrollToAnimated(QScrollArea* area, QWidget* row) {
    if (!area || !row || !area->widget() || !area->widget()->isAncestorOf(row)) return;
    QScrollBar* bar = area->verticalScrollBar();
    const int from = bar->value();
    // Lets Qt work out the target by really scrolling, reads it, then puts the bar back so the
    // slide can start from the old value.
    area->ensureWidgetVisible(row, 0, 0);
    const int to = bar->value();
    if (reduceMotion() || from == to) return;
    bar->setValue(from);
    auto* slide = new QPropertyAnimation(bar, "value", bar);
    slide->setDuration(250);
    slide->setStartValue(from);
    slide->setEndValue(to);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

EntityRowFrame::EntityRowFrame(QWidget* parent) : QFrame(parent) {
    // The static makes the factory be installed once, with the first row frame.
    static const bool installed = (QAccessible::installFactory(rowAccessible), true);
    (void)installed;
    setAttribute(Qt::WA_Hover);
}

void EntityRowFrame::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    QAccessible::State changed;
    changed.selected = true;
    // The event names which flag changed, not its new value; that is read back through state(), so
    // selected_ is set before.
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

void EntityRowFrame::setClicked(std::function<void()> clicked) {
    clicked_ = std::move(clicked);
    // Reaches only children that exist now. A press that a child ignores arrives here and again in
    // mousePressEvent, so the callback must bear being called twice.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void EntityRowFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel outline on whole pixels; the two-pixel ring below is
    // inset by one for the same reason.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, Theme::background());
    painter.setPen(QPen(Theme::border(), 1));
    painter.drawPath(shape);
    if (!selected_) return;
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    painter.setPen(QPen(Theme::accent(), 2));
    painter.drawPath(ring);
}

void EntityRowFrame::mousePressEvent(QMouseEvent* event) {
    if (clicked_) clicked_();
    QFrame::mousePressEvent(event);
}

bool EntityRowFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && clicked_) clicked_();
    return QFrame::eventFilter(watched, event);
}

} // namespace qor

#include "moc_EntityReviewKeys.cpp"
