/*
 * Swaps a marked widget's accessible interface for one that reports no role, no children and an
 * invisible state, made by a factory that answers only for widgets carrying the mark.
 */
#include "appearance/AccessibleHidden.h"

#include "appearance/AccessibleMark.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace qor {
namespace {

const char* const hiddenProperty = "qorAccessibleHidden";

class HiddenInterface : public QAccessibleWidget {
public:
    explicit HiddenInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    // The three child methods must agree: a count of zero, no child at any index, and -1 for any
    // interface looked up.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::State state() const override {
        // Starts from the widget's real state, so only these two flags are forced.
        QAccessible::State hidden = QAccessibleWidget::state();
        hidden.invisible = true;
        hidden.focusable = false;
        return hidden;
    }
};

QAccessibleInterface* hiddenFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->property(hiddenProperty).toBool()) return nullptr;
    return new HiddenInterface(widget);
}

} // namespace

void hideFromAssistiveTechnology(QWidget* widget) {
    // The newest factory is asked first, and modules add theirs as they start (a web view's):
    // ours comes to the front again.
    QAccessible::removeFactory(hiddenFactory);
    QAccessible::installFactory(hiddenFactory);
    markForAssistiveTechnology(widget, hiddenProperty, QAccessible::NoRole);
}

} // namespace qor
