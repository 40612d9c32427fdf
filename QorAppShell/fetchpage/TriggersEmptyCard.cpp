/*
 * Lays out a centred message card once, in the constructor; nothing in it changes afterwards. The
 * optional arguments decide which parts are built, and a click runs the function that came with
 * its action.
 */
#include "fetchpage/TriggersEmptyCard.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/QorCard.h"
#include "controls/ToneLabel.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

// The sentence is muted when it stands alone and takes the stronger colour when a detail follows
// it.
TriggersEmptyCard::TriggersEmptyCard(const QString& text, const std::optional<QString>& detail,
                                     std::optional<TriggersEmptyAction> action,
                                     std::optional<TriggersEmptyAction> second, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("triggers.emptyCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QorCard(24, this);
    outer->addWidget(card);
    QVBoxLayout* column = card->content();
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(8);
    // Wrapped lines take the card's width (the detail at most 420) and are centred in it: a label
    // placed by alignment gets its narrow first guess and is cut below.
    auto* main = new ToneLabel(text, appBodyFont(), detail ? Theme::foreground : Theme::mutedForeground, card);
    main->setAlignment(Qt::AlignCenter);
    main->setWordWrap(true);
    column->addWidget(main);
    if (detail) {
        auto* more = new ToneLabel(*detail, appCaptionFont(), Theme::mutedForeground, card);
        more->setAlignment(Qt::AlignCenter);
        more->setWordWrap(true);
        more->setMaximumWidth(420);
        more->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* centred = new QHBoxLayout;
        // The label has the only stretch factor, so it grows first, up to 420. In a row 600 wide
        // the remaining 180 goes to the two sides, about 90 each.
        centred->addStretch(0);
        centred->addWidget(more, 1);
        centred->addStretch(0);
        column->addLayout(centred);
    }
    // Without actions there is no button row, and both button accessors return null.
    if (!action && !second) return;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // The references captured here are used only during construction. The click handler keeps its
    // own copy of run, as the action may be gone by then, and calls it untested, so an action
    // needs a callable run.
    const auto add = [&](const TriggersEmptyAction& made, ButtonVariant variant) {
        QPushButton* button = makeButton(made.label, variant, true, card);
        if (!made.id.isEmpty()) button->setObjectName(made.id);
        connect(button, &QPushButton::clicked, this, [run = made.run] { run(); });
        buttons->addWidget(button);
        return button;
    };
    if (action) action_ = add(*action, ButtonVariant::outline);
    // The two actions are independent: a second without a first gives a single ghost button and
    // leaves action_ null.
    if (second) second_ = add(*second, ButtonVariant::ghost);
    // Matches the stretch before the buttons, which keeps them in the middle.
    buttons->addStretch(1);
    column->addSpacing(4);
    column->addLayout(buttons);
}

} // namespace qor

#include "moc_TriggersEmptyCard.cpp"
