/*
 * Watches the whole application's events for the window's first paint, then queues one call of the
 * report and stops watching.
 */
#include "appcore/FirstFrameReport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace qor {

FirstFrameReport::FirstFrameReport(QWidget* w, std::function<void()> r) : QObject(w), window(w), report(std::move(r)) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool FirstFrameReport::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window || event->type() != QEvent::Paint) return false;
    QCoreApplication::instance()->removeEventFilter(this);
    // After the paint has reached the screen, not inside it.
    QTimer::singleShot(0, this, [this] { report(); });
    // False lets the paint go on to the window; this filter only looks.
    return false;
}

} // namespace qor
