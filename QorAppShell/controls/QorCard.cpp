/*
 * Builds a frame whose one vertical layout, inset equally on all four sides, takes whatever
 * content() callers add.
 */
#include "controls/QorCard.h"

#include <QVBoxLayout>

namespace qor {

QorCard::QorCard(int padding, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("card"));
    body = new QVBoxLayout(this);
    body->setContentsMargins(padding, padding, padding, padding);
}

} // namespace qor

#include "moc_QorCard.cpp"
