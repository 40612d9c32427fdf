#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs the GUI thread's events until done holds, sleeping between them as the application's event
// loop does, so that a bench on few cores leaves them to the threads doing the work rather than
// spinning beside them. A short tick wakes it for conditions that no event of its own announces.
inline void runEventsUntil(const std::function<bool()>& done) {
    QTimer tick;
    tick.setInterval(2);
    tick.start();
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
