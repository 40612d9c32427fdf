/*
 * Holds a piece of work until the window's first paint or the library's unlocking, whichever comes
 * first; both routes end in need(), which runs it and stops watching the window.
 */
#include "appcore/AfterFirstFrame.h"

#include "appcore/LibraryLock.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace qor {

AfterFirstFrame::AfterFirstFrame(QWidget* window, std::function<void()> w) : QObject(window), work(std::move(w)) {
    window->installEventFilter(this);
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, [this](LibraryLock::State state) {
        if (state == LibraryLock::State::unlocked) need();
    });
    if (LibraryLock::shared().isUnlocked()) need();
}

void AfterFirstFrame::need() {
    if (!work) return;
    // The member is emptied before the call, so a need() reached from inside the work returns at
    // once.
    std::exchange(work, nullptr)();
    parent()->removeEventFilter(this);
}

bool AfterFirstFrame::eventFilter(QObject* watched, QEvent* event) {
    // After the paint has reached the screen, not inside it.
    if (event->type() == QEvent::Paint && !queued) {
        queued = true;
        QTimer::singleShot(0, this, &AfterFirstFrame::need);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qor

#include "moc_AfterFirstFrame.cpp"
