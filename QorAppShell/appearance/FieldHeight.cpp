#include "appearance/FieldHeight.h"

#include <QLineEdit>

namespace qor {

void setFieldHeight(QLineEdit* field, int height) {
    field->setFixedHeight(height);
    // Inside the 1 px border, and the 2 px one of the focus.
    field->setStyleSheet(QStringLiteral("QLineEdit { min-height: %1px; } QLineEdit:focus { min-height: %2px; }")
                             .arg(height - 2)
                             .arg(height - 4));
}

} // namespace qor
