#include "appearance/AccessibleHeading.h"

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
        if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
        const auto* label = qobject_cast<const QLabel*>(widget());
        return label ? label->text() : QString();
    }
};

QAccessibleInterface* headingFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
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
    widget->setProperty(headingProperty, true);
    // An interface made before the mark (a name set while assistive technology listens) is cached
    // with the label's role: drop it so the next query makes the heading.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && made->role() != QAccessible::Heading)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace qor
