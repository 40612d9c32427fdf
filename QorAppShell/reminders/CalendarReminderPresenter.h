#pragma once

// Due-date reminders as desktop notifications: the 64 earliest upcoming ones are held here and
// each is posted when its wall-clock time comes, re-armed after a resume and after clock or zone
// changes, so they come only while the application runs; one whose time came while they were
// planned again is posted then, and none twice. "Snooze a Day" and "Mark Done" write
// through the library lane; a click opens the item. The bell records reminders whether or not a
// notification server is there. GUI thread only.

#include "calendar/CalendarEvent.h"
#include "calendar/CalendarReminderList.h"
#include "records/Todo.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <optional>
#include <vector>

namespace qor {

class AppTasks;
class DesktopNotifications;

class CalendarReminderPresenter : public QObject {
    Q_OBJECT
public:
    static inline const QString failureRequest = QStringLiteral("calendar.failure");

    CalendarReminderPresenter(AppTasks& tasks, DesktopNotifications& notifications, QObject* parent = nullptr);

    // A notification server is there; without one reminders are unavailable and only the bell records.
    bool isAvailable() const;
    // "calendarReminders", on unless switched off.
    static bool isOn();
    // "calendarReminderDays": 3 when unset or not a number, never below 0.
    static std::int64_t leadDays();
    static QString body(const CalendarReminder& reminder);

    // Reads the events and todos again on the library lane, records the bell and plans anew.
    void refresh();
    // The reminders of these events and todos from now on; finished items' notifications go.
    void plan(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos,
              const std::map<std::int64_t, CalendarClock::time_point>& added = {});
    const std::vector<CalendarReminder>& planned() const { return planned_; }

signals:
    // A refresh came to its end (planned, or stopped at a store error).
    void refreshed();
    // The person clicked a reminder: the item's identifier.
    void openRequested(const QString& identifier);

private:
    void arm();
    void fireDue();
    void act(const QString& request, const QString& action);
    void failed(const QString& text, std::exception_ptr error);

    AppTasks& tasks_;
    DesktopNotifications& notifications_;
    QTimer timer_;
    std::vector<CalendarEvent> events_;
    std::vector<Todo> todos_;
    std::map<std::int64_t, CalendarClock::time_point> added_;
    std::vector<CalendarReminder> planned_;
    CalendarClock::time_point checked_{};
    // Every reminder due up to this time has been posted; none while no library is open.
    std::optional<CalendarClock::time_point> postedUntil_;
    long zoneOffset_ = 0;
};

} // namespace qor
