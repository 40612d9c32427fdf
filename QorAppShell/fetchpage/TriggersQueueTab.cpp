/*
 * Shows the To fetch rows, or a card in their place when there are none, with an undo banner
 * above. The tab decides nothing about the data: setEntries and setUndoable hand it in, and button
 * presses go out through the given actions. It keeps the entries beside the rows because the list
 * reports a press only by position.
 */
#include "fetchpage/TriggersQueueTab.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/ToneLabel.h"
#include "fetchpage/TriggersEmptyCard.h"
#include "fetchpage/TriggersListEdits.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

TriggersQueueTab::TriggersQueueTab(Actions given, QWidget* parent) : QWidget(parent), actions(std::move(given)) {
    setObjectName(QStringLiteral("triggers.queue"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    banner_ = new QWidget(this);
    banner_->setObjectName(QStringLiteral("triggers.undoBanner"));
    banner_->setAttribute(Qt::WA_StyledBackground);
    // A dot in a style sheet selector starts a class name, so the one in the object name has to be
    // escaped.
    banner_->setStyleSheet(QStringLiteral("#triggers\\.undoBanner { background: palette(alternate-base); "
                                          "border-radius: 6px; }"));
    auto* row = new QHBoxLayout(banner_);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    bannerText_ = new ToneLabel({}, appBodyFont(), Theme::foreground, banner_);
    bannerText_->setWordWrap(true);
    row->addWidget(bannerText_, 1);
    row->addSpacing(8);
    undo_ = makeButton(QStringLiteral("Undo"), ButtonVariant::outline, true, banner_);
    undo_->setObjectName(QStringLiteral("triggers.undo"));
    row->addWidget(undo_);
    banner_->hide();
    column->addWidget(banner_);
    connect(undo_, &QPushButton::clicked, this, [this] {
        if (undoable_) actions.undo(*undoable_);
    });

    list_ = new TriggersInboxList(QStringLiteral("To fetch"), this);
    column->addWidget(list_);
    // The position indexes entries_, which works because setEntries builds the rows in the same
    // order. at() throws on a position out of range rather than reading past the end.
    connect(list_, &TriggersInboxList::runRequested, this,
            [this](int position) { actions.run(entries_.at(static_cast<std::size_t>(position))); });
    connect(list_, &TriggersInboxList::dismissRequested, this,
            [this](int position) { actions.dismiss(entries_.at(static_cast<std::size_t>(position))); });

    nothing_ = new TriggersEmptyCard(
        QStringLiteral("Nothing to fetch right now"),
        QStringLiteral("Bill links from your email, bills due soon and your monthly schedules show here when "
                       "they're due."),
        TriggersEmptyAction{QStringLiteral("Add a Site"), [this] { actions.addSite(); }, {}}, std::nullopt, this);
    column->addWidget(nothing_);
    firstUse_ = new TriggersEmptyCard(
        QStringLiteral("Get your statements without hunting for them"),
        QStringLiteral("Add the sites your bills and statements come from. When one is due, it shows here: press "
                       "Run, sign in, and download. The file goes straight into your library."),
        TriggersEmptyAction{QStringLiteral("Add Your First Site"), [this] { actions.addSite(); }, {}},
        TriggersEmptyAction{QStringLiteral("Try the Demo Bank"), [this] { actions.demo(); },
                            QStringLiteral("triggers.firstDemo")},
        this);
    column->addWidget(firstUse_);
    column->addStretch(1);
    // Until the first real call the tab looks as it does for a new user, with only the first-use
    // card showing.
    setEntries({}, false);
}

// anything tells an idle list from an unused one: no entries with true shows "Nothing to fetch
// right now", no entries with false shows the first-use card. Pass true whenever there are
// entries, or the first-use card appears below the list.
void TriggersQueueTab::setEntries(std::vector<TriggersQueueEntry> entries, bool anything) {
    entries_ = std::move(entries);
    std::vector<TriggersInboxRow> rows;
    for (const TriggersQueueEntry& entry : entries_) rows.push_back(entry.row);
    list_->setRows(std::move(rows));
    list_->setVisible(!entries_.empty());
    nothing_->setVisible(anything && entries_.empty());
    firstUse_->setVisible(!anything);
}

// Passing no site hides the banner and leaves Undo without a target; the old text stays but is not
// visible.
void TriggersQueueTab::setUndoable(const std::optional<TriggerSite>& site) {
    undoable_ = site;
    banner_->setVisible(site.has_value());
    if (!site) return;
    const QString text = QStringLiteral("Took “") + triggersSiteTitle(*site) + QStringLiteral("” off the list.");
    bannerText_->setText(text);
    // The button reads just "Undo", so its accessible name adds the sentence, letting a screen
    // reader say which site comes back.
    undo_->setAccessibleName(QStringLiteral("Undo: ") + text);
}

} // namespace qor

#include "moc_TriggersQueueTab.cpp"
