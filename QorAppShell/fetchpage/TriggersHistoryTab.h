#pragma once

// The History tab: a card per recent run, newest first, each keeping whether it is expanded while
// its run stays listed; the demo bank and "Clear History…" below. Without runs it offers the demo
// bank alone.

#include <records/TriggerSite.h>

#include <QWidget>

#include <functional>
#include <map>

class QPushButton;
class QVBoxLayout;

namespace qor {

class TriggersRunCard;

class TriggersHistoryTab : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::int64_t)> open;
        std::function<void(const TriggerRun&)> remove; // asks, then deletes
        std::function<void()> clear;                   // asks, then clears
        std::function<void()> demo;
    };

    explicit TriggersHistoryTab(Actions actions, QWidget* parent = nullptr);
    void setRuns(const std::vector<TriggerRun>& runs);

    TriggersRunCard* card(std::int64_t runID) const;
    int cardCount() const { return static_cast<int>(cards.size()); }
    QWidget* emptyCard() const { return empty_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* demoButton() const { return demo_; }

private:
    Actions actions;
    QVBoxLayout* list;
    QWidget* empty_ = nullptr;
    QWidget* footer;
    QPushButton* demo_;
    QPushButton* clear_;
    std::map<std::int64_t, TriggersRunCard*> cards;
};

} // namespace qor
