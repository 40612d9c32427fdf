/*
 * Builds a centred column of a faded symbol, a title and, when one is given, a wrapped caption.
 * The work is done in the constructor, and the class keeps no state of its own.
 */
#include "states/Empty.h"

#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/SymbolLabel.h"
#include "theme/Theme.h"

#include <QVBoxLayout>

namespace qor {

Empty::Empty(const QString& icon, const QString& title, const std::optional<QString>& detail,
             std::function<QColor()> tint, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(8);
    // Without a tint the symbol takes the theme's muted foreground.
    column->addWidget(makeSymbolLabel(icon,
                                      fadedColor(
                                          tint ? tint : [] { return Theme::mutedForeground(); }, 0.5f),
                                      40, this),
                      0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto* t = makeLabel(title, "emptyTitle", this);
    t->setFont(appLabelFont());
    column->addWidget(t, 0, Qt::AlignHCenter);
    // An absent detail adds no label, while a present but empty string still adds one.
    if (detail) {
        column->addWidget(makeWrappedCaption(*detail, 420, this), 0, Qt::AlignHCenter);
    }
}

} // namespace qor

#include "moc_Empty.cpp"
