#include "calendar/CalendarReminderList.h"

#include "records/BellNotification.h"
#include "store/ImportStore.h"
#include "store/documents/DocumentStore.h"
#include "store/records/NotificationStore.h"
#include "store/documents/LibraryRowStore.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace qor::CalendarReminderList {

namespace {

using namespace std::chrono;

// The whole text must be a number that fits: trailing characters and overflow both give nullopt.
std::optional<std::int64_t> integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

bool digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Each bell write gets its own call, so one that fails does not stop those after it.
template <class Step>
void passOver(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
        // The bell is a record of reminders: one that can't be written now is written next time.
    }
}

} // namespace

// Uses the series day, so moving an occurrence to another due day keeps its identifier. The format
// must stay in step with eventKeyOf.
std::string eventIdentifier(const CalendarEvent& event) {
    return "calendar.event." + std::to_string(event.id) + "." + event.seriesDate();
}

std::string todoIdentifier(const Todo& todo) { return "calendar.todo." + std::to_string(todo.id); }

// Splits at the first dot after the prefix, which is sound because an id holds none:
// "calendar.event.-3.2024-05-01" gives -3 and "2024-05-01". The day must not be empty but is not
// checked as a date.
std::optional<std::pair<std::int64_t, std::string>> eventKeyOf(const std::string& identifier) {
    static constexpr std::string_view prefix = "calendar.event.";
    if (!identifier.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = std::string_view(identifier).substr(prefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos || dot + 1 >= rest.size()) return std::nullopt;
    const std::string_view number = rest.substr(0, dot);
    // One leading minus is allowed because manual events have negative ids; a minus alone fails,
    // as no digits follow it.
    if (!digits(number.starts_with('-') ? number.substr(1) : number)) return std::nullopt;
    const auto id = integer(number);
    if (!id) return std::nullopt;
    return std::pair(*id, std::string(rest.substr(dot + 1)));
}

std::optional<std::int64_t> todoIDOf(const std::string& identifier) {
    static constexpr std::string_view prefix = "calendar.todo.";
    if (!identifier.starts_with(prefix)) return std::nullopt;
    const std::string_view number = std::string_view(identifier).substr(prefix.size());
    return digits(number) ? integer(number) : std::nullopt;
}

std::optional<CalendarClock::time_point> fireTime(const std::string& day) { return localTime(day, fireHour); }

std::optional<CalendarClock::time_point> localTime(const std::string& day, int hour) {
    const auto date = dayDate(day);
    if (!date) return std::nullopt;
    const year_month_day ymd{*date};
    std::tm local{};
    local.tm_year = int(ymd.year()) - 1900;
    local.tm_mon = int(unsigned(ymd.month())) - 1;
    local.tm_mday = int(unsigned(ymd.day()));
    local.tm_hour = hour;
    // Lets mktime decide whether daylight saving applies on that day, so the hour is the one on
    // the local clock.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == std::time_t(-1)) return std::nullopt;
    return CalendarClock::from_time_t(seconds);
}

// Returns the reminders that fire later than after, soonest first and at most limit of them. An
// event's own remindDays wins over leadDays. Events that are closed or have an unreadable due day
// are left out.
std::vector<CalendarReminder> reminders(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos,
                                        CalendarClock::time_point after, std::size_t limit,
                                        const std::map<std::int64_t, CalendarClock::time_point>& addedDates,
                                        std::int64_t leadDays) {
    std::vector<CalendarReminder> list;
    for (const CalendarEvent& event : events) {
        if (!event.isOpen() || !isCalendarDay(event.dueDate)) continue;
        const std::int64_t lead = event.remindDays.value_or(leadDays);
        std::optional<std::string> base = addDays(event.dueDate, -lead);
        const std::optional<std::string> snooze = event.state ? event.state->snoozedUntil : std::nullopt;
        // A snooze can only delay a reminder. For an event due 2024-05-10 with a lead of 3 days
        // the base is 2024-05-07; a snooze until the 8th moves it there, while one until the 5th
        // changes nothing.
        if (snooze && isCalendarDay(*snooze) && base && daysBetween(*base, *snooze).value_or(0) > 0) base = *snooze;
        const auto fire = base ? fireTime(*base) : std::nullopt;
        if (!fire) continue;
        CalendarReminder reminder{eventIdentifier(event), event.title, event.dueDate, *fire,
                                  event.expiry ? std::optional(event.dateKind) : std::nullopt};
        const auto added = event.id >= 0 ? addedDates.find(event.id) : addedDates.end();
        // A document added after its reminder time would otherwise never remind. It fires
        // lateDocumentDelay after it was added instead, provided that is before the midnight that
        // ends the due day. Snoozed events and manual ones don't get this second chance.
        if (!snooze && reminder.fire <= after && added != addedDates.end() && added->second > reminder.fire) {
            const auto dayAfter = addDays(event.dueDate, 1);
            const auto endOfDue = dayAfter ? localTime(*dayAfter, 0) : std::nullopt;
            const auto late = added->second + lateDocumentDelay;
            if (endOfDue && late < *endOfDue) reminder.fire = late;
        }
        if (reminder.fire > after) list.push_back(std::move(reminder));
    }
    for (const Todo& todo : todos) {
        if (todo.isDone() || !todo.dueDate) continue;
        const auto dayBefore = addDays(*todo.dueDate, -1);
        const auto fire = dayBefore ? fireTime(*dayBefore) : std::nullopt;
        if (fire && *fire > after)
            list.push_back({todoIdentifier(todo), todo.title, *todo.dueDate, *fire, std::nullopt});
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.fire < b.fire; });
    if (list.size() > limit) list.resize(limit);
    return list;
}

// addedAt is taken as seconds since the clock's epoch, with fractions. If an id occurs twice, the
// first row's time is kept.
std::map<std::int64_t, CalendarClock::time_point> addedDates(ImportStore& store) {
    std::map<std::int64_t, CalendarClock::time_point> dates;
    for (const LibraryRow& row : store.rows().libraryRows(""))
        dates.emplace(row.id,
                      CalendarClock::time_point(duration_cast<CalendarClock::duration>(duration<double>(row.addedAt))));
    return dates;
}

std::vector<std::string> finishedIdentifiers(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos) {
    std::vector<std::string> ids;
    for (const CalendarEvent& event : events)
        if (!event.isOpen()) ids.push_back(eventIdentifier(event));
    for (const Todo& todo : todos)
        if (todo.isDone()) ids.push_back(todoIdentifier(todo));
    return ids;
}

void recordDueReminders(ImportStore& store, const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos,
                        CalendarClock::time_point now, std::int64_t leadDays,
                        const std::function<std::string(const CalendarReminder&)>& body) {
    std::vector<std::string> finished;
    for (const std::string& id : finishedIdentifiers(events, todos)) finished.push_back("reminder:" + id);
    passOver([&] { store.bell().markNotificationsRead(finished); });
    const auto windowStart = now - hours(24 * 30);
    // The earliest possible instant and the largest limit let past reminders through uncut. With
    // no added dates, each keeps its regular time.
    for (const CalendarReminder& reminder :
         reminders(events, todos, CalendarClock::time_point::min(), SIZE_MAX, {}, leadDays)) {
        // Keeps what fired within the last 30 days, both ends included.
        if (reminder.fire < windowStart || reminder.fire > now) continue;
        const auto key = eventKeyOf(reminder.id);
        const std::optional<std::int64_t> document = key && key->first >= 0 ? std::optional(key->first) : std::nullopt;
        const std::string older = "reminder:" + reminder.id;
        // The firing day is part of the source, so a reminder moved by a snooze gets a different
        // one, for example "reminder:calendar.event.7.2024-05-10@2024-05-07".
        const std::string source = older + "@" + calendarDayString(reminder.fire);
        // The rename must come before notify, so that an entry filed under the plain identifier
        // already has the dated source when notify is called.
        passOver([&] { store.bell().renameNotificationSource(older, source); });
        // The body is composed inside the step, so an exception from the callback skips this
        // reminder alone.
        passOver([&] {
            store.bell().notify(BellNotification::Kind::reminder, "Reminder: " + reminder.title, body(reminder),
                                document, source);
        });
    }
}

} // namespace qor::CalendarReminderList
