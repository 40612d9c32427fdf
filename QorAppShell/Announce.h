#pragma once

#include <QString>

class QWidget;

namespace qor {

// Speaks a text to assistive technology (an alert event carrying the text).
void announce(QWidget* source, const QString& text);
// The last text announced in this process; lets tests and the tour check what was spoken.
QString lastAnnouncement();

} // namespace qor
