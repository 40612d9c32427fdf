/*
 * Shows the list of runs as cards, or an explanation with a demo button when there are none.
 * setRuns() is the one entry for new data: it matches runs to existing cards by id, retires the
 * cards left over and puts the rest in the order given. The cards map holds what is on show
 * between calls, and clicks are passed on to the actions given at construction.
 */
#include "fetchpage/TriggersHistoryTab.h"

#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "fetchpage/TriggersEmptyCard.h"
#include "fetchpage/TriggersRunCard.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

TriggersHistoryTab::TriggersHistoryTab(Actions given, QWidget* parent) : QWidget(parent), actions(std::move(given)) {
    setObjectName(QStringLiteral("triggers.history"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    empty_ = new TriggersEmptyCard(
        QStringLiteral("No runs yet"),
        QStringLiteral("Each time you open a site in the browser, the pages you visit and the files you download "
                       "are listed here. To see how it works first, try the Demo Bank: a pretend bank inside the app."),
        TriggersEmptyAction{QStringLiteral("Try the Demo Bank"), [this] { actions.demo(); },
                            QStringLiteral("browserAgent.demo")},
        std::nullopt, this);
    column->addWidget(empty_);
    auto* cardsBox = new QWidget(this);
    list = new QVBoxLayout(cardsBox);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    column->addWidget(cardsBox);
    footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    demo_ = makeButton(QStringLiteral("Try the Demo Bank"), ButtonVariant::ghost, true, footer);
    // The empty card's button has the same object name; setRuns() shows either that card or this
    // footer, not both.
    demo_->setObjectName(QStringLiteral("browserAgent.demo"));
    demo_->setToolTip(QStringLiteral("A pretend bank inside the app, to try a download and a recipe"));
    clear_ = makeButton(QStringLiteral("Clear History…"), ButtonVariant::ghost, true, footer);
    clear_->setObjectName(QStringLiteral("triggers.clearHistory"));
    row->addWidget(demo_);
    row->addStretch(1);
    row->addWidget(clear_);
    column->addWidget(footer);
    column->addStretch(1);
    connect(demo_, &QPushButton::clicked, this, [this] { actions.demo(); });
    connect(clear_, &QPushButton::clicked, this, [this] { actions.clear(); });
    // Starts in the empty state, with the list and footer hidden until runs arrive.
    setRuns({});
}

// Null means that the run has no card; setRuns() relies on this to tell new runs from known ones.
TriggersRunCard* TriggersHistoryTab::card(std::int64_t runID) const {
    const auto found = cards.find(runID);
    return found == cards.end() ? nullptr : found->second;
}

// Ids are expected to be distinct within runs, since a card is found by its run's id.
void TriggersHistoryTab::setRuns(const std::vector<TriggerRun>& runs) {
    // Cards go by their run: a card that stays keeps its expanded state.
    std::map<std::int64_t, TriggersRunCard*> kept;
    for (const TriggerRun& run : runs) {
        TriggersRunCard* shown = card(run.id);
        if (shown) {
            shown->setRun(run);
            // Taking each reused card out of the old map leaves only those whose run is gone,
            // which the loop below retires.
            cards.erase(run.id);
        } else {
            // The handler keeps the id and looks the card up on click, so remove gets the run the
            // card holds now, not the one it was created with. If the card has left the map,
            // nothing happens.
            shown = new TriggersRunCard(run, actions.open, [this, id = run.id] {
                if (TriggersRunCard* held = card(id)) actions.remove(held->run());
            });
        }
        kept[run.id] = shown;
    }
    for (auto& [id, gone] : cards) retireWidget(gone);
    cards = std::move(kept);
    // Moving each card to the end in turn yields the order of runs. With 1, 2 on show and 3, 1, 2
    // wanted, the layout goes 1, 2, 3, then 2, 3, 1, then 3, 1, 2. For a new card the removal does
    // nothing.
    for (const TriggerRun& run : runs) {
        list->removeWidget(cards[run.id]);
        list->addWidget(cards[run.id]);
    }
    empty_->setVisible(runs.empty());
    footer->setVisible(!runs.empty());
    list->parentWidget()->setVisible(!runs.empty());
}

} // namespace qor

#include "moc_TriggersHistoryTab.cpp"
