/*
 * Builds the separator as a bare frame, owned by the parent if given.
 */
#include "controls/Hairline.h"

namespace qor {

QFrame* makeHairline(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("hairline"));
    line->setFixedHeight(1);
    return line;
}

} // namespace qor
