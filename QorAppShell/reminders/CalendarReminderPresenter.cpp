#include "reminders/CalendarReminderPresenter.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/UserMessage.h"
#include "helpers/CalendarLogic.h"
#include "reminders/DesktopNotifications.h"

#include <calendar/CalendarFetch.h>
#include <store/ImportStore.h>
#include <store/money/DueEventStore.h>
#include <store/records/TodoStore.h>

#include <algorithm>
#include <ctime>

namespace qor {

namespace {

using namespace std::chrono;

// Wall-clock deadlines are looked at again this often, so a resume or a clock change is noticed.
constexpr milliseconds recheck = seconds(60);

// Seconds east of UTC at that moment, such as 3600 for UTC+1. Daylight saving changes it too, so
// comparing two results reveals either kind of shift.
long localOffset(CalendarClock::time_point now) {
    const std::time_t seconds = CalendarClock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local.tm_gmtoff;
}

// Built on the library lane and handed back as one value, so plan needs no store access.
struct Loaded {
    std::vector<CalendarEvent> events;
    std::vector<Todo> todos;
    std::map<std::int64_t, CalendarClock::time_point> added;
};

} // namespace

CalendarReminderPresenter::CalendarReminderPresenter(AppTasks& tasks, DesktopNotifications& notifications,
                                                     QObject* parent)
    : QObject(parent), tasks_(tasks), notifications_(notifications) {
    // Single shot: each firing must lead to arm again, directly or through refresh, or reminders
    // stop coming.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CalendarReminderPresenter::fireDue);
    connect(&notifications_, &DesktopNotifications::invoked, this, &CalendarReminderPresenter::act);
}

bool CalendarReminderPresenter::isAvailable() const { return notifications_.isAvailable(); }

bool CalendarReminderPresenter::isOn() {
    // A Bool saved by an earlier run comes back from the settings file as its text.
    return AppSettings::shared().boolValue(QStringLiteral("calendarReminders"), true);
}

// A stored "7" gives 7 and -2 gives 0, while text such as "abc" falls back to the default.
std::int64_t CalendarReminderPresenter::leadDays() {
    const QVariant value = AppSettings::shared().value(QStringLiteral("calendarReminderDays"));
    bool number = false;
    const qlonglong days = value.toLongLong(&number);
    if (!value.isValid() || !number) return CalendarReminderList::defaultLeadDays;
    return std::max<qlonglong>(days, 0);
}

// Uses no member state, because refresh also calls it from the library lane for the bell's text. A
// due day that can't be read as a date is shown as stored.
QString CalendarReminderPresenter::body(const CalendarReminder& reminder) {
    const QString day = QString::fromStdString(reminder.due);
    const auto date = calendarDate(day);
    const QString text = date ? formatDateSkeleton(date->date(), "yMMMMd") : day;
    if (!reminder.expires) return QStringLiteral("Due on ") + text;
    switch (*reminder.expires) {
    case ExpiryKind::expires:
        return QStringLiteral("Expires on ") + text;
    case ExpiryKind::renews:
        return QStringLiteral("Renews on ") + text;
    case ExpiryKind::returnBy:
        return QStringLiteral("Return by ") + text;
    default:
        return QString::fromUtf8(Expiry::title(*reminder.expires).data()) + QStringLiteral(" on ") + text;
    }
}

void CalendarReminderPresenter::refresh() {
    // Read before the request is queued, so the lane's work uses a captured number and not the
    // settings.
    const std::int64_t lead = leadDays();
    tasks_.library(
        this,
        [lead](ImportStore& store) {
            Loaded loaded{CalendarModel::fetchEvents(store), store.todos().todos(), {}};
            try {
                loaded.added = CalendarReminderList::addedDates(store);
            } catch (const std::exception&) {
                // Without the added days no late document is reminded of early.
            }
            // Runs whatever isOn says: switching reminders off empties the desktop plan, not the
            // bell.
            CalendarReminderList::recordDueReminders(store, loaded.events, loaded.todos, CalendarClock::now(), lead,
                                                     [](const CalendarReminder& r) { return body(r).toStdString(); });
            return loaded;
        },
        [this](const Outcome<Loaded>& outcome) {
            // On failure the earlier plan stays in force. The timer must still be started here,
            // since fireDue leaves it stopped when it calls refresh.
            if (outcome.ok())
                plan(outcome.value().events, outcome.value().todos, outcome.value().added);
            else
                arm();
            emit refreshed();
        });
}

void CalendarReminderPresenter::plan(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos,
                                     const std::map<std::int64_t, CalendarClock::time_point>& added) {
    events_ = events;
    todos_ = todos;
    added_ = added;
    for (const std::string& id : CalendarReminderList::finishedIdentifiers(events, todos))
        notifications_.close(QString::fromStdString(id));
    const auto now = CalendarClock::now();
    // Reminders come only while a library is open: its first plan starts from now. A plan made
    // again starts where posting left off, so that those whose time came meanwhile (the library
    // read while the first of a batch was posted) are posted at once.
    if (events.empty() && todos.empty()) postedUntil_.reset();
    // While reminders are off, each plan moves the mark up to now and the regular checks carry it
    // on, so switching them on again doesn't replay the days between.
    if (!postedUntil_ || !isOn()) postedUntil_ = now;
    planned_ = isOn() ? CalendarReminderList::reminders(events, todos, *postedUntil_,
                                                        CalendarReminderList::pendingLimit, added, leadDays())
                      : std::vector<CalendarReminder>{};
    // Both are the baseline against which fireDue detects a clock or zone change.
    checked_ = now;
    zoneOffset_ = localOffset(now);
    arm();
}

void CalendarReminderPresenter::arm() {
    if (planned_.empty() && events_.empty() && todos_.empty()) {
        timer_.stop();
        return;
    }
    const auto now = CalendarClock::now();
    milliseconds wait = recheck;
    // A reminder 20 seconds away gives a wait of 20 seconds, one five hours away gives 60. One
    // already past gives a negative wait, raised to 0 below so that it fires at once.
    if (!planned_.empty()) wait = std::min(wait, duration_cast<milliseconds>(planned_.front().fire - now));
    timer_.start(std::max(wait, milliseconds(0)));
}

void CalendarReminderPresenter::fireDue() {
    const auto now = CalendarClock::now();
    // A jump of the clock (a resume, a new time or zone) moves every 09:00: plan again.
    const bool jumped = now < checked_ || now > checked_ + recheck * 3 || localOffset(now) != zoneOffset_;
    checked_ = now;
    if (jumped) zoneOffset_ = localOffset(now);
    // Counts the leading entries whose time has come, which relies on planned_ being in order of
    // fire time, as arm does too.
    std::size_t due = 0;
    while (due < planned_.size() && planned_[due].fire <= now) ++due;
    // All up to now have been posted, unless the list was cut at its limit before now: then up to
    // the last one posted. A clock set back leaves alone those posted before it was.
    const bool cut = due > 0 && due == planned_.size() && planned_.size() == CalendarReminderList::pendingLimit;
    postedUntil_ = std::max(cut ? planned_.back().fire : now, postedUntil_.value_or(now));
    for (std::size_t i = 0; i < due; ++i) {
        const CalendarReminder reminder = planned_[i];
        const QString id = QString::fromStdString(reminder.id);
        const bool todo = id.startsWith(QStringLiteral("calendar.todo."));
        notifications_.post(id, QStringLiteral("Reminder: ") + QString::fromStdString(reminder.title), body(reminder),
                            {QStringLiteral("default"), QStringLiteral("Open"),
                             todo ? QStringLiteral("done") : QStringLiteral("snooze"),
                             todo ? QStringLiteral("Mark Done") : QStringLiteral("Snooze a Day")},
                            todo ? QStringLiteral("calendar.todo") : QStringLiteral("calendar.event"));
    }
    planned_.erase(planned_.begin(), planned_.begin() + std::ptrdiff_t(due));
    // Returns without arming, because refresh arms when its answer arrives. Refreshing after a
    // post also refills a list that had been cut at its limit.
    if (due > 0 || jumped) {
        refresh();
        return;
    }
    arm();
}

void CalendarReminderPresenter::act(const QString& request, const QString& action) {
    // Any other action counts as a click to open, including one on the failure notification, whose
    // identifier has the same prefix.
    if (action != QStringLiteral("snooze") && action != QStringLiteral("done")) {
        if (request.startsWith(QStringLiteral("calendar."))) emit openRequested(request);
        return;
    }
    const std::string id = request.toStdString();
    const bool snooze = action == QStringLiteral("snooze");
    const auto event = CalendarReminderList::eventKeyOf(id);
    const auto todo = CalendarReminderList::todoIDOf(id);
    if (snooze ? !event : !todo) return;
    if (!tasks_.hasLibrary()) return;
    // Answered: the server may keep showing it otherwise.
    notifications_.close(request);
    tasks_.library(
        this,
        [snooze, event, todo](ImportStore& store) {
            if (snooze) {
                const auto states = store.dueEvents().eventStates();
                const EventKey key{event->first, event->second};
                const auto found = states.find(key);
                // An event without a stored state starts as pending; otherwise the stored state is
                // kept and just its snooze day changes.
                EventState state = found == states.end() ? EventState(EventStatus::pending) : found->second;
                const auto now = CalendarClock::now();
                state.snoozedUntil = addDays(calendarDayString(now), 1).value_or(calendarDayString(now));
                store.dueEvents().writeEventState(state, key);
                return true;
            }
            for (Todo each : store.todos().todos()) {
                if (each.id != *todo) continue;
                each.completedAt = duration<double>(CalendarClock::now().time_since_epoch()).count();
                store.todos().updateTodo(each);
                return true;
            }
            return false;
        },
        [this, snooze](const Outcome<bool>& outcome) {
            if (!outcome.ok())
                failed(snooze ? QStringLiteral("Couldn\u2019t snooze the reminder")
                              : QStringLiteral("Couldn\u2019t mark the todo done"),
                       outcome.error());
            // Refreshes after an error as well as after a write.
            if (!outcome.ok() || outcome.value()) refresh();
        });
}

// Failures share one fixed identifier, apart from those of the reminders.
void CalendarReminderPresenter::failed(const QString& text, std::exception_ptr error) {
    notifications_.post(failureRequest, text, userMessage(error), {QStringLiteral("default"), QStringLiteral("Open")});
}

} // namespace qor

#include "moc_CalendarReminderPresenter.cpp"
