/*
 * Fills a card with a label row, a value and an optional caption, and joins the same texts into
 * one accessible name. Everything is set in the constructor, so a new value needs a new card.
 */
#include "controls/StatCard.h"

#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/SymbolLabel.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qor {

StatCard::StatCard(const QString& label, const QString& value, const std::optional<QString>& caption,
                   const std::optional<QString>& icon, QWidget* parent)
    : QorCard(16, parent) {
    // Replaces the name "card" that QorCard's constructor set, so style rules matching that name
    // no longer apply here.
    setObjectName(QStringLiteral("statCard"));
    content()->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* l = makeLabel(label, "muted", this);
    l->setFont(appLabelFont());
    top->addWidget(l);
    top->addStretch();
    if (icon)
        top->addWidget(makeSymbolLabel(
            *icon, [] { return Theme::mutedForeground(); }, 16, this));
    content()->addLayout(top);
    auto* v = makeLabel(value, "statValue", this);
    content()->addWidget(v);
    if (caption) content()->addWidget(makeLabel(*caption, "caption", this, true));
    // Label "Files", value "12" and caption "3 new" give "Files, 12, 3 new".
    setAccessibleName(label + QStringLiteral(", ") + value + (caption ? QStringLiteral(", ") + *caption : QString()));
}

} // namespace qor

#include "moc_StatCard.cpp"
