/*
 * Gives marked widgets an accessible interface with the heading role: the mark is a property on
 * the widget, and a factory that Qt consults answers only for widgets carrying it.
 */
#include "appearance/AccessibleHeading.h"

#include "appearance/AccessibleMark.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace qor {
namespace {

const char* const headingProperty = "qorAccessibleHeading";

class HeadingInterface : public QAccessibleWidget {
public:
    explicit HeadingInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
        // An explicit accessible name wins over the label's text; a widget that is neither named
        // nor a label gets an empty name.
        if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
        const auto* label = qobject_cast<const QLabel*>(widget());
        return label ? label->text() : QString();
    }
};

QAccessibleInterface* headingFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Null leaves the object to the other factories.
    if (!widget || !widget->property(headingProperty).toBool()) return nullptr;
    return new HeadingInterface(widget);
}

} // namespace

void markAccessibleHeading(QWidget* widget) {
    static const bool installed = [] {
        QAccessible::installFactory(headingFactory);
        return true;
    }();
    (void)installed;
    markForAssistiveTechnology(widget, headingProperty, QAccessible::Heading);
}

void markForAssistiveTechnology(QWidget* widget, const char* property, QAccessible::Role role) {
    // Set before the query, since the query may run the factories, which read the property.
    widget->setProperty(property, true);
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && made->role() != role) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace qor
