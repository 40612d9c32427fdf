/*
 * Centres a fixed-width card in the widget and starts its column with the brand mark. Callers add
 * their own widgets below the mark through content().
 */
#include "controls/GateCard.h"

#include "controls/ShellParts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qor {

GateCard::GateCard(int width, QWidget* parent) : QWidget(parent) {
    setProperty("role", QStringLiteral("gateBackdrop"));
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("gateCard"));
    card->setFixedWidth(width);
    body = new QVBoxLayout(card);
    body->setContentsMargins(32, 32, 32, 32);
    body->setSpacing(16);
    body->addWidget(new BrandMark(40, card), 0, Qt::AlignLeft);
    // Stretches rather than an alignment, so that the card's wrapped text gets its height.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(card);
    row->addStretch();
    outer->addStretch();
    outer->addLayout(row);
    outer->addStretch();
}

} // namespace qor

#include "moc_GateCard.cpp"
