#include "Announce.h"

#include <QAccessible>
#include <QWidget>

namespace qor {
namespace {
QString lastText;
}

void announce(QWidget* source, const QString& text) {
    lastText = text;
    if (!source) return;
    // Qt 6.4 has no announcement event: an alert whose source names the text is
    // what screen readers on Linux speak.
    const QString previous = source->accessibleDescription();
    source->setAccessibleDescription(text);
    QAccessibleEvent event(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    source->setAccessibleDescription(previous);
}

QString lastAnnouncement() { return lastText; }

} // namespace qor
