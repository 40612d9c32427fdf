#pragma once

// Keeps the reminders current while a library is open, with no page shown: every 15 seconds on
// the clock that counts suspend, one count of the saved documents decides whether to refresh;
// when the count has changed and held still for one wake, or an hour after the last refresh.
// Opening a library starts a loop with a fresh pace, whose first wake refreshes; locking ends it.
// GUI thread only.

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace qor {

class AppTasks;

// Time since boot, counting suspend.
std::chrono::nanoseconds continuousNow();

struct RefreshPace {
    static constexpr std::chrono::seconds age{3600};

    std::optional<std::int64_t> refreshed;        // the count when the last refresh started
    std::optional<std::int64_t> seen;             // the count at the previous wake
    std::optional<std::chrono::nanoseconds> last; // when the last refresh started; none is long ago

    // Whether to refresh at count now; a refresh that is due is counted as started.
    bool due(std::int64_t count, std::chrono::nanoseconds now);
};

class CalendarRemindersLoop : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds wakeInterval{15};
    using Clock = std::function<std::chrono::nanoseconds()>;
    // refresh reloads and plans the reminders and then runs its argument.
    using Refresh = std::function<void(std::function<void()> done)>;

    CalendarRemindersLoop(AppTasks& tasks, Refresh refresh, Clock clock = continuousNow, QObject* parent = nullptr);
    ~CalendarRemindersLoop() override;

    // A library opened: a new loop with a fresh pace wakes at once. Closed: the loop ends.
    void follow(bool open);
    bool running() const { return static_cast<bool>(pass); }
    // One pass, unless one is still going: the count on the library lane, the pace, a refresh.
    void wake();
    const RefreshPace& pace() const { return pace_; }

signals:
    // A pass came to its end.
    void passed(bool refreshed);

private:
    void arm(bool on);

    AppTasks& tasks;
    Refresh refresh;
    Clock clock;
    RefreshPace pace_;
    // The owner of the running loop's requests: replaced with each loop, so a closed library's
    // answers reach nothing.
    std::unique_ptr<QObject> pass;
    bool busy = false;
    int timer = -1;
    QSocketNotifier* ticks = nullptr;
};

} // namespace qor
