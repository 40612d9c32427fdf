/*
 * Works out day choices, option lists, menu titles and counts for calendar events. The current
 * time always comes in as an argument and is never read here, so one call sees one moment
 * throughout. Snooze choices extend the reschedule choices, both remind titles share leadText, and
 * the count line adds up countsOverdue over the events it is given.
 */
#include "calendarkit/CalendarEventsLogic.h"

#include "helpers/CalendarLogic.h"

namespace qor {

namespace {

// Uses startOfDay instead of midnight, because a clock change can skip 00:00 in some time zones.
QString dayOf(const QDate& date) { return calendarDayString(date.startOfDay()); }

} // namespace

std::vector<CalendarDayChoice> rescheduleChoices(const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    // Monday is 1 and Sunday 7: the next Monday strictly after today.
    const QDate nextMonday = today.addDays(8 - today.dayOfWeek());
    // Going to the first before adding the month avoids short months: from 31 January it gives 1
    // February.
    const QDate nextMonth = QDate(today.year(), today.month(), 1).addMonths(1);
    return {{QStringLiteral("Tomorrow"), dayOf(today.addDays(1))},
            {QStringLiteral("Next Week"), dayOf(nextMonday)},
            {QStringLiteral("Next Month"), dayOf(nextMonth)}};
}

std::vector<CalendarDayChoice> snoozeChoices(const QDateTime& now) {
    std::vector<CalendarDayChoice> choices = rescheduleChoices(now);
    // On a Monday this is the same day as "Next Week"; both entries stay in the list.
    choices.push_back({QStringLiteral("In 7 Days"), dayOf(now.toLocalTime().date().addDays(7))});
    return choices;
}

const CalendarOptions& statusFilterOptions() {
    // Built on the first call and kept for the program's life, so callers may hold the reference.
    static const CalendarOptions options{{QStringLiteral("active"), QStringLiteral("Active")},
                                         {QStringLiteral("pending"), QStringLiteral("Pending")},
                                         {QStringLiteral("completed"), QStringLiteral("Completed")},
                                         {QStringLiteral("dismissed"), QStringLiteral("Dismissed")}};
    return options;
}

const CalendarOptions& priorityFilterOptions() {
    static const CalendarOptions options = [] {
        CalendarOptions made{{QString(), QStringLiteral("All Priorities")}};
        for (int priority = 1; priority <= 4; ++priority)
            made.emplace_back(QStringLiteral("P%1").arg(priority), QStringLiteral("P%1").arg(priority));
        return made;
    }();
    return options;
}

QString priorityMenuTitle(std::int64_t priority) {
    static const char* names[] = {"Critical", "Important", "Normal", "Low"};
    // Guards the array index below, which must be 0 to 3. A priority of 7 gives plain "P7".
    if (priority < 1 || priority > 4) return QStringLiteral("P%1").arg(priority);
    return QStringLiteral("P%1 - %2").arg(priority).arg(QString::fromLatin1(names[priority - 1]));
}

QString leadText(std::int64_t days) {
    if (days == 0) return QStringLiteral("On the Day");
    if (days == 1) return QStringLiteral("1 Day Before");
    return QStringLiteral("%1 Days Before").arg(days);
}

QString selectAllHelp(std::int64_t shown) {
    if (shown == 1) return QStringLiteral("Select the event shown");
    return QStringLiteral("Select the %1 events shown").arg(shown);
}

QString remindMenuTitle(std::optional<std::int64_t> current, std::int64_t standard) {
    // A current value of 0 counts as set: with a standard of 3 it reads "On the Day", while no
    // value at all reads "3 Days Before".
    return QStringLiteral("Remind Me (") + leadText(current.value_or(standard)) + u')';
}

QString remindDefaultTitle(std::int64_t standard) {
    return QStringLiteral("Use Default (") + leadText(standard) + u')';
}

CalendarCardCount cardCount(CalendarCardFilter card, const std::vector<CalendarEvent>& events, const QDateTime& now) {
    // The month filter with only a card chosen keeps exactly the card's members.
    CalendarEventFilter filter;
    filter.card = card;
    CalendarCardCount count;
    for (const CalendarEvent& event : filter.applyForMonth(events, now)) {
        ++count.count;
        // An event without an amount still counts: one of 1500 cents and one with none give count
        // 2 and cents 1500.
        if (card != CalendarCardFilter::autoCompleted && event.cents) count.cents += *event.cents;
    }
    return count;
}

bool countsOverdue(const CalendarEvent& event, const QDateTime& now) {
    if (!event.isOpen() || event.expiry) return false;
    // Days written as yyyy-MM-dd sort as text in date order. An event snoozed until the 10th is
    // left out through the 9th and can count again on the 10th itself.
    if (event.state && event.state->snoozedUntil &&
        calendarDayString(now) < QString::fromStdString(*event.state->snoozedUntil))
        return false;
    return calendarEventHorizon(QString::fromStdString(event.dueDate), now) == CalendarEventHorizon::overdue;
}

std::pair<QString, std::optional<QString>> countLine(const std::vector<CalendarEvent>& visible,
                                                     const CalendarEventFilter& filter, const QDateTime& now) {
    const auto count = static_cast<qint64>(visible.size());
    qint64 overdue = 0;
    // The events arrive already filtered; the filter serves just to choose the noun.
    for (const CalendarEvent& event : visible) overdue += countsOverdue(event, now) ? 1 : 0;
    const QString line = QString::number(count) + u' ' +
                         eventsNoun(count, filter.status, filter.card == CalendarCardFilter::autoCompleted);
    // With nothing overdue the second part is absent, so no "(0 overdue)" is shown.
    if (overdue == 0) return {line, std::nullopt};
    return {line, QStringLiteral("(%1 overdue)").arg(overdue)};
}

QString undoActionName(EventStatus status) {
    // Every status other than completed is named "Dismiss", so a new status would need its own
    // case here.
    return status == EventStatus::completed ? QStringLiteral("Complete") : QStringLiteral("Dismiss");
}

} // namespace qor
