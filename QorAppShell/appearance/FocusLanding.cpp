#include "appearance/FocusLanding.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace qor {

namespace {

// The controls under a layout in the order it places them, nested layouts and widgets included.
void laidOutControls(QLayout* layout, std::vector<QWidget*>& found);

void laidOutControls(QWidget* widget, std::vector<QWidget*>& found) {
    if (widget->isWindow() || widget->focusProxy()) return;
    // A page's scrolling holds its controls; it is no stop itself.
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        if (area->widget()) laidOutControls(area->widget(), found);
        return;
    }
    // A control is one stop, whatever parts it is made of.
    if (widget->focusPolicy() & Qt::TabFocus) return found.push_back(widget);
    if (QLayout* layout = widget->layout()) return laidOutControls(layout, found);
    // Widgets that lay out their children themselves (a stack, a scroll area's viewport) keep
    // their children's own order.
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        laidOutControls(child, found);
}

void laidOutControls(QLayout* layout, std::vector<QWidget*>& found) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            laidOutControls(widget, found);
        else if (QLayout* inner = item->layout())
            laidOutControls(inner, found);
    }
}

QWidget* firstControl(QWidget* page) {
    for (QWidget* next = page->nextInFocusChain(); next && next != page; next = next->nextInFocusChain()) {
        if (!page->isAncestorOf(next)) continue;
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) return next;
    }
    return nullptr;
}

// A page still filling in holds the focus itself, or a part of it that takes no Tab focus (a
// stacked widget hands the focus to the part it shows), and Tab from there would leave it for
// whatever follows it in the window. Its first control takes the focus when it can, as long as
// nothing else has taken it.
class PendingLanding : public QObject {
public:
    static inline const QString name = QStringLiteral("focus.pending");

    explicit PendingLanding(QWidget* p) : QObject(p), page(p) {
        setObjectName(name);
        qApp->installEventFilter(this);
        QTimer::singleShot(10000, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Shown, or enabled once its data came.
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::EnabledChange) || !watched->isWidgetType()) return false;
        if (!waiting()) {
            deleteLater();
            return false;
        }
        if (!page->isAncestorOf(static_cast<QWidget*>(watched))) return false;
        // Shown children of the control arrive before it: look once the show is done.
        QTimer::singleShot(0, this, [this] {
            if (!waiting()) return deleteLater();
            if (QWidget* first = firstControl(page)) {
                first->setFocus(Qt::OtherFocusReason);
                deleteLater();
            }
        });
        return false;
    }

private:
    bool waiting() const {
        const QWidget* focused = QApplication::focusWidget();
        return focused && holdsFocus(page) && !(focused->focusPolicy() & Qt::TabFocus);
    }

    QWidget* page;
};

class FocusKeeper : public QObject {
public:
    explicit FocusKeeper(QWidget* control) : QObject(control), control(control) { control->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt gives the focus on after it disabled the control and before it tells it so.
        if (event->type() == QEvent::FocusOut && !control->isEnabled()) {
            handedTo = QApplication::focusWidget();
        } else if (event->type() == QEvent::EnabledChange && control->isEnabled() && handedTo) {
            if (QApplication::focusWidget() == handedTo && control->isVisible())
                control->setFocus(Qt::OtherFocusReason);
            handedTo = nullptr;
        }
        return false;
    }

private:
    QWidget* control;
    QPointer<QWidget> handedTo;
};

} // namespace

void landFocus(QWidget* page) {
    if (!page) return;
    if (QWidget* first = firstControl(page)) return first->setFocus(Qt::OtherFocusReason);
    page->setFocus(Qt::OtherFocusReason);
    if (!page->findChild<QObject*>(PendingLanding::name, Qt::FindDirectChildrenOnly)) new PendingLanding(page);
}

void keepFocusWhileDisabled(QWidget* control) { new FocusKeeper(control); }

bool holdsFocus(const QWidget* within) {
    const QWidget* focused = QApplication::focusWidget();
    return within && focused && (focused == within || within->isAncestorOf(focused));
}

void chainTabsAsLaidOut(QWidget* root) {
    std::vector<QWidget*> controls;
    if (QLayout* layout = root->layout()) laidOutControls(layout, controls);
    for (std::size_t i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls[i - 1], controls[i]);
}

} // namespace qor
