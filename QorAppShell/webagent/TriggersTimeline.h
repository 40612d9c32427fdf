#pragma once

// The numbered steps of a fetch run, one box per step in the given order: its kind, time, detail
// and result, and Open for a document that was read and saved. The browser window shows the
// browsing in progress with it. Boxes go by their position, so appended steps leave the earlier
// boxes in place, and each box carries its position in the property "stepPosition".

#include "records/TriggerSite.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace qor {

class TriggersTimeline : public QWidget {
    Q_OBJECT
public:
    // Without an open action no step offers Open.
    explicit TriggersTimeline(std::function<void(std::int64_t)> open = {}, QWidget* parent = nullptr);

    void setSteps(const std::vector<TriggerStep>& steps);
    // The box of the step at the position (0 for the oldest), to scroll it into view; none past the end.
    QWidget* row(int position) const;
    // What shows while there are no steps.
    QWidget* emptyCard() const { return empty_; }

    static QString kindLabel(TriggerStep::Kind kind);
    static QString resultText(const TriggerStep& step);

private:
    QWidget* makeRow(int position, const TriggerStep& step);

    std::function<void(std::int64_t)> open_;
    std::vector<TriggerStep> steps_;
    std::vector<QWidget*> rows_;
    QWidget* empty_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

} // namespace qor
