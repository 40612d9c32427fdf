#pragma once

// Hides a widget from assistive technology when something else already speaks for it. Qt has no
// such switch: an interface that has no children and is invisible takes the widget's place, so a
// screen reader walking the window passes over the widget and everything inside it.

class QWidget;

namespace qor {

void hideFromAssistiveTechnology(QWidget* widget);

} // namespace qor
