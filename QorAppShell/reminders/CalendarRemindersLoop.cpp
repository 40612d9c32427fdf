/*
 * Wakes on a kernel timer, counts the saved documents on the library lane and lets RefreshPace
 * decide whether to run the refresh callback. follow starts and ends a loop, and wake runs one
 * pass at a time, guarded by busy until the count or the refresh has finished.
 */
#include "reminders/CalendarRemindersLoop.h"

#include "appcore/AppTasks.h"

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>

#include <QPointer>
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace qor {

std::chrono::nanoseconds continuousNow() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// With 10 refreshed and counts of 12, 12 on the next wakes, the first 12 only updates seen and the
// second is due. An import that keeps changing the count therefore waits until it settles or the
// hour is up.
bool RefreshPace::due(std::int64_t count, std::chrono::nanoseconds now) {
    const bool old = !last || now - *last >= age;
    bool isDue = old;
    if (refreshed != count && seen == count) isDue = true;
    seen = count;
    if (isDue) {
        refreshed = count;
        last = now;
    }
    return isDue;
}

CalendarRemindersLoop::CalendarRemindersLoop(AppTasks& tasks, Refresh refresh, Clock clock, QObject* parent)
    : QObject(parent), tasks(tasks), refresh(std::move(refresh)), clock(std::move(clock)) {
    // A timer on the boot clock: a wake that fell in a suspend comes as soon as the machine resumes.
    timer = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer < 0) return;
    ticks = new QSocketNotifier(timer, QSocketNotifier::Read, this);
    ticks->setEnabled(false);
    connect(ticks, &QSocketNotifier::activated, this, [this] {
        // The read clears the timer's expiry count; left unread, the descriptor would stay
        // readable and the notifier would keep firing.
        std::uint64_t expired = 0;
        if (::read(timer, &expired, sizeof expired) < 0) return;
        wake();
    });
}

CalendarRemindersLoop::~CalendarRemindersLoop() {
    if (timer >= 0) ::close(timer);
}

void CalendarRemindersLoop::arm(bool on) {
    if (timer < 0) return;
    const auto seconds = static_cast<time_t>(wakeInterval.count());
    // The first value is the repeat interval, the second the first expiry; zeros disarm the timer.
    const itimerspec spec{{on ? seconds : 0, 0}, {on ? seconds : 0, 0}};
    timerfd_settime(timer, 0, &spec, nullptr);
    ticks->setEnabled(on);
}

void CalendarRemindersLoop::follow(bool open) {
    // Dropping the owner first cuts off answers still under way. Since those would have cleared
    // busy, it must be cleared here, or the new loop's first wake would return at once.
    pass.reset();
    busy = false;
    pace_ = {};
    arm(open);
    if (!open) return;
    pass = std::make_unique<QObject>();
    wake();
}

void CalendarRemindersLoop::wake() {
    if (!pass || busy) return;
    busy = true;
    tasks.library(
        pass.get(),
        [](ImportStore& store) {
            try {
                return store.documents().counts().saved;
            } catch (const std::exception&) {
                return std::int64_t{0};
            }
        },
        [this, owner = QPointer<QObject>(pass.get())](const Outcome<std::int64_t>& outcome) {
            // A failed count is taken as 0 and still goes through the pace, so the hourly refresh
            // goes on.
            const std::int64_t count = outcome.ok() ? outcome.value() : 0;
            if (!pace_.due(count, clock())) {
                busy = false;
                emit passed(false);
                return;
            }
            refresh([this, owner] {
                // A loop that ended while its refresh ran leaves the next loop alone.
                if (!owner || owner != pass.get()) return;
                busy = false;
                emit passed(true);
            });
        });
}

} // namespace qor

#include "moc_CalendarRemindersLoop.cpp"
