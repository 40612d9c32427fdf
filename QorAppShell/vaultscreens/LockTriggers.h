#pragma once

// The desktop's reasons to lock the library: the screen saver's and logind's lock signals, and
// logind's sleep, held back by a delay inhibitor until the library is closed. Idle time comes from
// the X11 screen-saver extension, or from the application's own input where there is no X11. The
// desktop is asked without waiting: what it offers is known once it has answered. Input counts from
// the triggers' making; the desktop's buses may be joined later, so that a start need not wait for
// them.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QObject>

namespace qor {

class LockTriggers : public QObject {
    Q_OBJECT
public:
    // system is where logind answers: the system bus, or a test's private bus.
    LockTriggers(QDBusConnection session, QDBusConnection system, QObject* parent = nullptr);
    // Watches input only, until watch is called.
    explicit LockTriggers(QObject* parent = nullptr);
    // Listens for the desktop's signals on its buses and asks what it offers; once only.
    void watch(QDBusConnection session, QDBusConnection system);
    ~LockTriggers() override;

    // Seconds since the person's last input.
    double idleSeconds() const;
    bool idleFromDisplay() const;
    // While true, the desktop has yet to answer whether it tells of screen locks and sleep.
    bool asking() const { return !watching || unanswered > 0; }
    bool screenLockAvailable() const { return screenSaver || !sessionPath.isEmpty(); }
    bool sleepAvailable() const { return sleepWatched; }
    bool holdsSleepDelay() const { return sleepDelay.isValid(); }
    // Lets a pending sleep go on; called once the library is closed.
    void allowSleep();

signals:
    void screenLocked();
    void sleeping();
    // The desktop has answered the questions asked at the start.
    void desktopAnswered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void screenSaverActiveChanged(bool active);
    void sessionLocked();
    void prepareForSleep(bool starting);

private:
    void takeSleepDelay();
    void answered();

    QDBusConnection systemBus;
    QString sessionPath;
    bool watching = false;
    int unanswered = 0;
    bool screenSaver = false;
    bool sleepSignal = false;
    bool sleepKnown = false;
    bool sleepWatched = false;
    bool inhibiting = false;
    bool goingToSleep = false;
    QDBusUnixFileDescriptor sleepDelay;
    QElapsedTimer lastInput;
};

} // namespace qor
