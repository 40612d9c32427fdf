#pragma once

// One run of the history on a card: its title, status and start, the count of its pages and
// downloads, and its steps on the run timeline while expanded. The summary is one button that
// expands and collapses; its menu offers "Delete Run…" when the card was given a delete action.

#include "fetchpage/TriggersInboxRow.h"

#include <records/TriggerSite.h>

#include <QPushButton>
#include <QWidget>

#include <functional>

namespace qor {

class TriggersTimeline;

class TriggersRunCard : public QWidget {
    Q_OBJECT
public:
    TriggersRunCard(const TriggerRun& run, std::function<void(std::int64_t)> open, std::function<void()> remove,
                    QWidget* parent = nullptr);

    // Saved, then importing, then failed documents, then downloads and failed steps.
    static TriggersInboxRow::Status status(const TriggerRun& run);
    // "Automatic · 3 pages · 1 download".
    static QString counts(const TriggerRun& run);
    // The start's abbreviated date with hour and minute.
    static QString startText(const TriggerRun& run);

    // The records of the same run again (a document finished reading): pills and texts follow.
    void setRun(const TriggerRun& run);
    const TriggerRun& run() const { return run_; }
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QPushButton* summary() const { return summary_; }
    TriggersTimeline* timeline() const { return timeline_; }
    // The summary's menu, as the context menu shows it.
    QStringList menuTitles() const;

private:
    void refresh();
    void showMenu(const QPoint& global);

    TriggerRun run_;
    std::function<void(std::int64_t)> open_;
    std::function<void()> remove_;
    bool expanded_ = false;
    QPushButton* summary_;
    QWidget* pills_;
    QWidget* steps_;
    TriggersTimeline* timeline_ = nullptr;
};

} // namespace qor
