#pragma once

// Work a start can leave until its window is up: run once, queued after the window's first paint,
// or at once should the library open before then, since what it sets up must be in place while
// anything of the library shows. It runs at most once.

#include <QObject>
#include <functional>

class QWidget;

namespace qor {

class AfterFirstFrame : public QObject {
    Q_OBJECT
public:
    // Owned by window.
    AfterFirstFrame(QWidget* window, std::function<void()> work);

    // Runs the work now unless it has run.
    void need();
    bool done() const { return !work; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> work;
    bool queued = false;
};

} // namespace qor
