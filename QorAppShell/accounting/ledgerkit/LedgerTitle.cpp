/*
 * Builds the heading block of a ledger page and the help button that may stand beside its title.
 * The title's constructor lays out the whole block once; afterwards addAction only appends to the
 * row of actions at the trailing end. The help button owns its popover as a popup window, so Qt
 * closes it on a press elsewhere, while the button's own click goes through toggle, which sizes
 * and places the popover before each showing.
 */
#include "accounting/ledgerkit/LedgerTitle.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/Symbols.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qor {

LedgerHelp::LedgerHelp(const QString& text, QWidget* parent) : QToolButton(parent), panel(new QFrame(this, Qt::Popup)) {
    setObjectName(QStringLiteral("ledgerHelp"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // The theme colour is handed over when the icon is made, so the same lambda runs once now and
    // again at each change of appearance.
    const auto drawIcon = [this] {
        setIcon(symbolIcon(QStringLiteral("questionmark.circle"), Theme::mutedForeground()));
    };
    drawIcon();
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, drawIcon);
    setIconSize({13, 13});
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    setToolTip(text);
    setAccessibleName(QStringLiteral("Help"));
    setAccessibleDescription(text);
    panel->setObjectName(QStringLiteral("ledgerHelpPopover"));
    panel->setFixedWidth(260);
    // The press outside that closes the popover is not passed on, so pressing the button again
    // closes it rather than opening it anew.
    panel->setAttribute(Qt::WA_NoMouseReplay);
    keepThemedSheet(panel, [] {
        return QStringLiteral("QFrame#ledgerHelpPopover { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(Theme::background().name(), Theme::border().name());
    });
    auto* inside = new QVBoxLayout(panel);
    inside->setContentsMargins(12, 12, 12, 12);
    auto* body = makeLabel(text, "ledgerHelpText", panel, true);
    body->setTextFormat(Qt::PlainText);
    body->setFont(appBodyFont());
    body->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    inside->addWidget(body);
    connect(this, &QToolButton::clicked, this, &LedgerHelp::toggle);
}

bool LedgerHelp::showing() const { return panel->isVisible(); }

void LedgerHelp::toggle() {
    if (panel->isVisible()) {
        panel->hide();
        return;
    }
    // The text wraps at the popover's width and makes it taller, never wider.
    panel->setFixedHeight(panel->heightForWidth(panel->width()));
    // Centres the popover under the button, 4 pixels below it: 130 is half the fixed width of 260.
    // For a button 20 by 20 the popover starts at x = 10 - 130 = -120 and y = 24 relative to the
    // button. A popup is a window of its own, hence global coordinates.
    const QPoint below = mapToGlobal(QPoint(width() / 2 - 130, height() + 4));
    panel->move(below);
    panel->show();
}

LedgerTitle::LedgerTitle(const QString& title, std::optional<QString> help, std::optional<QString> detail,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ledgerTitle"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* block = new QVBoxLayout;
    block->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(appFont(18, QFont::DemiBold));
    heading->setAccessibleName(title);
    markAccessibleHeading(heading);
    line->addWidget(heading);
    if (help) line->addWidget(new LedgerHelp(*help, this));
    // Takes up the slack, so the help button stays next to the title.
    line->addStretch(1);
    block->addLayout(line);
    if (detail) {
        auto* d = makeLabel(*detail, "muted", this, true);
        d->setTextFormat(Qt::PlainText);
        d->setFont(appBodyFont());
        block->addWidget(d);
    }
    row->addLayout(block, 1);
    row->addSpacing(8);
    actions = new QHBoxLayout;
    actions->setSpacing(8);
    row->addLayout(actions);
    // The alignment can only be set once the actions are in the row. With a detail line they stay
    // level with the title; without one they are centred on it.
    row->setAlignment(actions, detail ? Qt::AlignTop : Qt::AlignVCenter);
}

// Actions appear in the order of the calls, and the title becomes their parent.
void LedgerTitle::addAction(QWidget* action) { actions->addWidget(action); }

} // namespace qor

#include "moc_LedgerTitle.cpp"
