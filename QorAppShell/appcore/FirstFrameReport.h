#pragma once

// Tells once that a window's first frame is out, for measuring a start: queued at the window's first
// paint ahead of what that paint queues for after the frame (the style sheet taking over, the work
// a start leaves until its window is up), so the moment told is the frame's, not that work's.

#include <QObject>
#include <functional>

class QWidget;

namespace qor {

class FirstFrameReport : public QObject {
public:
    // Made after every other watcher of the first paint: of the application's event filters, the
    // newest sees an event first, and all of them before the window's own filters. Owned by window.
    FirstFrameReport(QWidget* window, std::function<void()> report);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window;
    std::function<void()> report;
};

} // namespace qor
