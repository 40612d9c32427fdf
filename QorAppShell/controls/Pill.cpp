/*
 * Turns a style into a property value on a fixed-size label.
 */
#include "controls/Pill.h"

namespace qor {

QLabel* makePill(const QString& text, PillStyle style, QWidget* parent) {
    // Indexed by the enum's value, so the order must match PillStyle: warning is 2 and gives
    // names[2].
    static const char* names[] = {"outline", "secondary", "warning", "destructive", "success"};
    auto* pill = new QLabel(text, parent);
    pill->setProperty("pill", QString::fromLatin1(names[static_cast<int>(style)]));
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

} // namespace qor
