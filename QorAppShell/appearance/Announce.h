#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace qor {

// Speaks a text to assistive technology. Qt 6.4 has no announcement event, so each window holds a
// live status label, unseen but in the accessibility tree with the status role: the text becomes
// its description, and the change is sent as a description event that screen readers read out.
void announce(QWidget* source, const QString& text);
// The last text announced in this process; lets tests and the tour check what was spoken.
QString lastAnnouncement();
// The live status label of the source's window, made on the first announcement there.
QLabel* liveStatus(QWidget* source);

} // namespace qor
