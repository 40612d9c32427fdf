#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace qor {

// Runs work at a later turn of the event loop, once the window system's events that came during
// this one are handled. A call posted now, like a zero timer started now, is delivered in the next
// turn before those events (the window manager's ping, a key, a click), so a long one after a long
// turn keeps them waiting for both; the first, empty hop lets them in between. Dropped with context.
inline void afterWindowEvents(QObject* context, std::function<void()> work) {
    QTimer::singleShot(
        0, context, [context, work = std::move(work)]() mutable { QTimer::singleShot(0, context, std::move(work)); });
}

} // namespace qor
