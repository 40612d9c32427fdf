#pragma once

// The To fetch tab: the undo banner of a site just taken off the list, then a row per bill due
// soon and per due site; a card when nothing is due, and a first-use card when there is nothing
// at all yet.

#include "fetchpage/TriggersQueueRows.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace qor {

class TriggersEmptyCard;
class TriggersInboxList;

class TriggersQueueTab : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const TriggersQueueEntry&)> run;
        std::function<void(const TriggersQueueEntry&)> dismiss;
        std::function<void(const TriggerSite&)> undo;
        std::function<void()> addSite;
        std::function<void()> demo;
    };

    explicit TriggersQueueTab(Actions actions, QWidget* parent = nullptr);

    // anything: whether the page holds any site, run or bill at all.
    void setEntries(std::vector<TriggersQueueEntry> entries, bool anything);
    void setUndoable(const std::optional<TriggerSite>& site);

    const std::vector<TriggersQueueEntry>& entries() const { return entries_; }
    TriggersInboxList* list() const { return list_; }
    QWidget* banner() const { return banner_; }
    QLabel* bannerText() const { return bannerText_; }
    QPushButton* undoButton() const { return undo_; }
    TriggersEmptyCard* nothingDue() const { return nothing_; }
    TriggersEmptyCard* firstUse() const { return firstUse_; }

private:
    Actions actions;
    std::vector<TriggersQueueEntry> entries_;
    std::optional<TriggerSite> undoable_;
    QWidget* banner_;
    QLabel* bannerText_;
    QPushButton* undo_;
    TriggersInboxList* list_;
    TriggersEmptyCard* nothing_;
    TriggersEmptyCard* firstUse_;
};

} // namespace qor
