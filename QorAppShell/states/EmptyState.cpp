/*
 * Stacks a symbol, a title, a caption and an optional outline button between two equal stretches,
 * which share the spare height above and below. A click on the button does nothing but call the
 * function that came with the action.
 */
#include "states/EmptyState.h"

#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "theme/Theme.h"

#include <QVBoxLayout>

namespace qor {

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& detail, std::optional<Action> action,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 48, 0, 48);
    column->setSpacing(4);
    // The block keeps together in the middle of whatever room it is given.
    column->addStretch(1);
    column->addWidget(makeSymbolLabel(icon, fadedColor([] { return Theme::mutedForeground(); }, 0.5f), 34, this), 0,
                      Qt::AlignHCenter);
    column->addSpacing(8);
    auto* t = makeLabel(title, "emptyTitle", this);
    t->setFont(appLabelFont());
    column->addWidget(t, 0, Qt::AlignHCenter);
    column->addWidget(makeWrappedCaption(detail, 320, this), 0, Qt::AlignHCenter);
    if (action) {
        column->addSpacing(12);
        auto* button = makeButton(action->label, ButtonVariant::outline, true, this);
        // The function is copied into the lambda because the action parameter is gone by the time
        // of a click. It must hold a callable: calling an empty std::function throws.
        connect(button, &QPushButton::clicked, this, [run = action->run] { run(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

} // namespace qor

#include "moc_EmptyState.cpp"
