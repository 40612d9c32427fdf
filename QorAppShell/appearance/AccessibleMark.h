#pragma once

// What the heading and hidden marks share: a widget property that their interface factory looks for.

#include <QAccessible>

class QWidget;

namespace qor {

// Sets the property on the widget. An interface made before the mark (a name set while assistive
// technology listens) is cached with its old role, so one of another role than `role` is dropped
// and the next query goes through the factories again.
void markForAssistiveTechnology(QWidget* widget, const char* property, QAccessible::Role role);

} // namespace qor
