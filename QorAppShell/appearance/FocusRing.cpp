#include "appearance/FocusRing.h"

#include "theme/Theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QTabBar>

#include <algorithm>

namespace qor {
namespace {

constexpr int gap = 3; // from the control's edge to the ring's outer edge
constexpr int ringWidth = 2;

constexpr const char* shownProperty = "qorFocusShown";
constexpr const char* keptProperty = "qorFocusKept";

QPointer<FocusRing>& current() {
    static QPointer<FocusRing> ring;
    return ring;
}

bool wantsRing(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QTabBar*>(widget);
}

// Shows the focus of a widget that took it from the keyboard or from the program, not from a
// click or from its window coming forward; it leaves with its window or a menu and comes back
// with them. Each widget keeps whether it showed its focus when its window went back, so another
// window shown meanwhile, such as Settings, leaves the ring to come back with this one.
class FocusWatcher : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool in = event->type() == QEvent::FocusIn;
        if (!in && event->type() != QEvent::FocusOut) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool passing = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (!in) {
            widget->setProperty(keptProperty, passing && FocusRing::shownOn(widget));
            widget->setProperty(shownProperty, false);
            FocusRing::follow(nullptr);
            return false;
        }
        const bool returning = passing && widget->property(keptProperty).toBool();
        const bool chosen = !passing && reason != Qt::MouseFocusReason;
        const bool shown = returning || chosen;
        widget->setProperty(keptProperty, false);
        widget->setProperty(shownProperty, shown);
        FocusRing::follow(shown && wantsRing(widget) ? widget : nullptr);
        return false;
    }
};

// The nearest widget around the control with room for the ring outside it, up to the window or
// a scrolled view's viewport, which clip what is drawn beyond them; else the control's parent,
// where the ring goes inside the control's edge. A control flush with its column's edge, as a
// check box is, would have its ring drawn over its box.
QWidget* roomFor(QWidget* control) {
    const QRect around = control->rect().adjusted(-gap, -gap, gap, gap);
    for (QWidget* host = control->parentWidget(); host; host = host->parentWidget()) {
        if (host->rect().contains(QRect(control->mapTo(host, around.topLeft()), around.size()))) return host;
        const auto* scrolled = qobject_cast<const QAbstractScrollArea*>(host->parentWidget());
        if (host->isWindow() || (scrolled && scrolled->viewport() == host)) break;
    }
    return control->parentWidget();
}

} // namespace

void FocusRing::install() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    qApp->installEventFilter(new FocusWatcher(qApp));
}

bool FocusRing::shownOn(const QWidget* widget) { return widget && widget->property(shownProperty).toBool(); }

void FocusRing::follow(QWidget* control) {
    delete current().data();
    if (control && control->parentWidget()) current() = new FocusRing(control);
}

FocusRing::FocusRing(QWidget* t) : QWidget(roomFor(t)), target(t) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The widgets between the control and the ring move the control in the ring's parent too.
    for (QWidget* w = target; w && w != parentWidget(); w = w->parentWidget()) w->installEventFilter(this);
    place();
}

QRect FocusRing::targetBox() const { return {target->mapTo(parentWidget(), QPoint()), target->size()}; }

void FocusRing::place() {
    if (!target || !target->isVisible()) {
        hide();
        return;
    }
    const QRect box = targetBox();
    const QRect around = box.adjusted(-gap, -gap, gap, gap);
    outside = parentWidget()->rect().contains(around);
    setGeometry(outside ? around : box);
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        place();
        break;
    case QEvent::ParentChange:
        deleteLater();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::color(Theme::focusRing), ringWidth));
    p.setBrush(Qt::NoBrush);
    const double radius = outside ? Theme::cardRadius : Theme::controlRadius;
    p.drawRoundedRect(QRectF(rect()).adjusted(ringWidth / 2.0, ringWidth / 2.0, -ringWidth / 2.0, -ringWidth / 2.0),
                      radius, radius);
    // A filled button is the ring's own colour: a line of the page's colour inside its edge sets
    // the ring apart from the fill.
    if (!target) return;
    const QString variant = target->property("variant").toString();
    if (variant != QLatin1String("primary") && variant != QLatin1String("destructive")) return;
    const QRectF fill = QRectF(targetBox().translated(-pos())).adjusted(2.5, 2.5, -2.5, -2.5);
    p.setPen(QPen(Theme::background(), 1.5));
    p.drawRoundedRect(fill, std::max(0.0, Theme::controlRadius - 2.0), std::max(0.0, Theme::controlRadius - 2.0));
}

} // namespace qor

#include "moc_FocusRing.cpp"
