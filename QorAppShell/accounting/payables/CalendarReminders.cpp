/*
 * Holds one process-wide callback and runs it from the event loop through a zero-delay timer,
 * testing it again there because it may have been cleared in between.
 */
#include "accounting/payables/CalendarReminders.h"

#include <QCoreApplication>
#include <QTimer>

namespace qor::CalendarReminders {

namespace {
std::function<void()>& installed() {
    static std::function<void()> refresh;
    return refresh;
}
} // namespace

void setRefresh(std::function<void()> refresh) { installed() = std::move(refresh); }

bool schedules() { return static_cast<bool>(installed()); }

void refresh() {
    if (!installed()) return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (installed()) installed()();
    });
}

} // namespace qor::CalendarReminders
