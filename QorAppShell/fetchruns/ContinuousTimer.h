#pragma once

// A repeating timer on the clock that goes on counting while the computer sleeps (CLOCK_BOOTTIME):
// an interval that ended during a suspend fires as soon as the machine resumes. GUI thread only.

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;

namespace qor {

class ContinuousTimer : public QObject {
    Q_OBJECT
public:
    explicit ContinuousTimer(std::function<void()> fired, QObject* parent = nullptr);
    ~ContinuousTimer() override;

    // Fires every interval from now on, in place of an earlier start.
    void start(std::chrono::milliseconds interval);
    void stop();
    bool active() const { return active_; }

private:
    std::function<void()> fired_;
    int timer_ = -1;
    QSocketNotifier* ticks_ = nullptr;
    bool active_ = false;
};

} // namespace qor
