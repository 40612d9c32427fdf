/*
 * Decides which calendar events are shown, under which heading and with what texts, working from
 * the events and the moment passed in. Both filter paths, for the list and for the month, start
 * from the search, which drops snoozed events, and then narrow by priority and card. Repeats take
 * another path: events are gathered into series, the latest of each is projected forward, and the
 * repeats within the window join the open events. Results are copies, so the caller's events stay
 * unchanged.
 */
#include "helpers/CalendarEventFilter.h"

#include <QLocale>

#include <algorithm>

namespace qor {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// The days are compared as text, which follows the calendar only while both share one zero-padded
// year-month-day form. The comparison is strict, so an event snoozed until today shows again, and
// an event that is not open is not held back by its snooze.
bool snoozedPastToday(const CalendarEvent& event, const QDateTime& now) {
    return event.isOpen() && event.state && event.state->snoozedUntil &&
           calendarDayString(now) < text(*event.state->snoozedUntil);
}

std::optional<QString> priorityText(const CalendarEvent& event) {
    if (!event.priority) return std::nullopt;
    return QStringLiteral("P%1").arg(*event.priority);
}

CalendarEventHorizon horizonOf(const CalendarEvent& event, const QDateTime& now) {
    return calendarEventHorizon(text(event.dueDate), now);
}

bool paidThisMonth(const CalendarEvent& event, const QDateTime& now) {
    return event.completedInMonthOf(CalendarClock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch())));
}

bool cardKeeps(CalendarCardFilter card, const CalendarEvent& event, const QDateTime& now) {
    const CalendarEventHorizon horizon = horizonOf(event, now);
    switch (card) {
    case CalendarCardFilter::overdue:
        // An overdue expiry has a group of its own, Expired, so this card passes over it.
        return !event.expiry && horizon == CalendarEventHorizon::overdue;
    case CalendarCardFilter::thisWeek:
        // An event has one horizon, so one due today is not in thisWeek and has to be named as
        // well.
        return horizon == CalendarEventHorizon::today || horizon == CalendarEventHorizon::thisWeek;
    case CalendarCardFilter::thisMonth: {
        const auto date = calendarDate(text(event.dueDate));
        const auto days = daysUntil(text(event.dueDate), now);
        const QDate today = now.toLocalTime().date();
        // On the 20th, an event due on the 25th is kept, one due on the 10th is already past, and
        // one due on the 2nd of next month fails on the month. Comparing the year keeps out the
        // same month a year ahead.
        return date && days && *days >= 0 && date->date().year() == today.year() &&
               date->date().month() == today.month();
    }
    case CalendarCardFilter::autoCompleted:
        return paidThisMonth(event, now);
    }
    return false;
}

bool priorityKeeps(const QString& filter, const CalendarEvent& event) {
    // An event without a priority is unequal to any filter text, so "P2" keeps priority 2 and
    // drops those with none.
    return filter.isEmpty() || priorityText(event) == filter;
}

} // namespace

QString rawValue(CalendarCardFilter card) {
    switch (card) {
    case CalendarCardFilter::overdue:
        return QStringLiteral("Overdue");
    case CalendarCardFilter::thisWeek:
        return QStringLiteral("Due This Week");
    case CalendarCardFilter::thisMonth:
        return QStringLiteral("Due This Month");
    case CalendarCardFilter::autoCompleted:
        return QStringLiteral("Auto-Completed");
    }
    return {};
}

std::optional<CalendarCardFilter> calendarCardFilter(const QString& raw) {
    // Goes through rawValue(), so the two directions cannot drift apart. The match is exact, and a
    // text that belongs to no card gives nothing.
    for (CalendarCardFilter card : allCalendarCardFilters)
        if (rawValue(card) == raw) return card;
    return std::nullopt;
}

CalendarEventGroup::CalendarEventGroup(const CalendarEvent& event, const QDateTime& now) {
    // Status is settled before the date, so a completed event with a past date lands under
    // Completed, not Overdue. Its horizon keeps the default, which equality ignores for groups
    // that are not open.
    if (event.status() == EventStatus::completed) {
        kind = Case::completed;
        return;
    }
    if (event.status() == EventStatus::dismissed) {
        kind = Case::dismissed;
        return;
    }
    horizon = horizonOf(event, now);
    kind = horizon == CalendarEventHorizon::overdue && event.expiry ? Case::expired : Case::open;
}

const std::vector<CalendarEventGroup>& CalendarEventGroup::all() {
    static const std::vector<CalendarEventGroup> groups = [] {
        std::vector<CalendarEventGroup> out;
        for (CalendarEventHorizon horizon :
             {CalendarEventHorizon::overdue, CalendarEventHorizon::today, CalendarEventHorizon::thisWeek,
              CalendarEventHorizon::thisMonth, CalendarEventHorizon::later})
            out.emplace_back(Case::open, horizon);
        for (Case kind : {Case::expired, Case::completed, Case::dismissed}) out.emplace_back(kind);
        return out;
    }();
    return groups;
}

QString CalendarEventGroup::title() const {
    switch (kind) {
    case Case::expired:
        return QStringLiteral("Expired");
    case Case::completed:
        return QStringLiteral("Completed");
    case Case::dismissed:
        return QStringLiteral("Dismissed");
    case Case::open:
        break;
    }
    // Indexed by the horizon's numeric value, so the texts have to keep the enum's order.
    static const char* titles[] = {"Overdue", "Today", "This Week", "This Month", "Later"};
    return QString::fromLatin1(titles[static_cast<int>(horizon)]);
}

std::vector<CalendarEvent> CalendarEventFilter::searched(const std::vector<CalendarEvent>& events,
                                                         const QDateTime& now) const {
    // Spaces and tabs at the ends; line breaks are part of what was typed.
    qsizetype from = 0, to = search.size();
    while (from < to && (search[from] == u' ' || search[from] == u'\t')) ++from;
    while (to > from && (search[to - 1] == u' ' || search[to - 1] == u'\t')) --to;
    // The rest is searched as one phrase: " water bill " becomes "water bill", which must stand
    // together in a single field, in any case. Nothing but spaces leaves an empty phrase, which
    // matches everything not snoozed.
    const QString words = search.mid(from, to - from);
    std::vector<CalendarEvent> out;
    for (const CalendarEvent& event : events) {
        if (snoozedPastToday(event, now)) continue;
        const bool found = words.isEmpty() || text(event.title).contains(words, Qt::CaseInsensitive) ||
                           text(event.printedName).contains(words, Qt::CaseInsensitive) ||
                           text(event.kindTitle()).contains(words, Qt::CaseInsensitive) ||
                           text(event.notes).contains(words, Qt::CaseInsensitive);
        if (found) out.push_back(event);
    }
    return out;
}

std::vector<CalendarEvent> CalendarEventFilter::apply(const std::vector<CalendarEvent>& events,
                                                      const QDateTime& now) const {
    const std::vector<CalendarEvent> found = searched(events, now);
    std::vector<CalendarEvent> out;
    // This card looks for completed events, which the default "active" status is not meant to
    // list, so it returns here without consulting status or priority.
    if (card == CalendarCardFilter::autoCompleted) {
        std::copy_if(found.begin(), found.end(), std::back_inserter(out),
                     [&](const CalendarEvent& e) { return paidThisMonth(e, now); });
        return out;
    }
    for (const CalendarEvent& event : found) {
        const bool status = (this->status == QStringLiteral("active") && event.isOpen()) ||
                            QString::fromLatin1(rawValue(event.status()).data()) == this->status;
        if (!status || !priorityKeeps(priority, event)) continue;
        if (card && !cardKeeps(*card, event, now)) continue;
        out.push_back(event);
    }
    return out;
}

std::vector<CalendarEvent> CalendarEventFilter::applyForMonth(const std::vector<CalendarEvent>& events,
                                                              const QDateTime& now) const {
    std::vector<CalendarEvent> out;
    for (const CalendarEvent& event : searched(events, now)) {
        if (event.status() == EventStatus::dismissed || !priorityKeeps(priority, event)) continue;
        // Without a card the month keeps completed events too; with a date card it keeps open ones
        // only. The auto-completed card is exempt because it looks for completion.
        if (card && *card != CalendarCardFilter::autoCompleted && !event.isOpen()) continue;
        if (card && !cardKeeps(*card, event, now)) continue;
        out.push_back(event);
    }
    return out;
}

std::map<QString, std::vector<CalendarEvent>> seriesGroups(const std::vector<CalendarEvent>& events) {
    std::map<QString, std::vector<CalendarEvent>> groups;
    for (const CalendarEvent& event : events) {
        // A manual event with id 12 gets the key "12" and forms its own series; others share a key
        // of the form "title|type|kind", the last part empty unless it is an expiry. The map sorts
        // by key text, so groups do not come out in date order.
        const QString key = event.isManual()
                                ? QString::number(event.id)
                                : text(event.title) + u'|' + text(event.cardType) + u'|' +
                                      (event.expiry ? QString::fromLatin1(rawValue(event.dateKind).data()) : QString());
        groups[key].push_back(event);
    }
    return groups;
}

std::vector<CalendarEvent> upcomingRepeats(const std::vector<CalendarEvent>& events, int count, const QDateTime& now) {
    std::vector<CalendarEvent> repeating;
    std::copy_if(events.begin(), events.end(), std::back_inserter(repeating),
                 [](const CalendarEvent& e) { return e.recurrence.has_value(); });
    std::vector<CalendarEvent> out;
    const auto instant = CalendarClock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch()));
    for (const auto& [key, group] : seriesGroups(repeating)) {
        // front() exists because seriesGroups() creates a group only when adding an event to it.
        // Of several events with the same latest date, the strict comparison keeps the first.
        const CalendarEvent* latest = &group.front();
        for (const CalendarEvent& event : group)
            if (event.seriesDate() > latest->seriesDate()) latest = &event;
        for (CalendarEvent& repeat : latest->projectedRepeats(count, instant)) out.push_back(std::move(repeat));
    }
    return out;
}

std::vector<CalendarEvent> openEventsWithRepeats(const std::vector<CalendarEvent>& events, const QDateTime& now) {
    constexpr int daysAhead = 90;
    std::vector<CalendarEvent> open;
    std::copy_if(events.begin(), events.end(), std::back_inserter(open),
                 [](const CalendarEvent& e) { return e.isOpen(); });
    // A daily series has at most one repeat a day, so this many repeats reach the end of the window.
    for (CalendarEvent& repeat : upcomingRepeats(open, daysAhead, now)) {
        // The repeats are in a list of their own, so adding to open does not disturb the loop. Day
        // 90 is still in, day 91 is out, and a repeat whose days cannot be counted is left out.
        const auto ahead = daysUntil(QString::fromStdString(repeat.dueDate), now);
        if (ahead && *ahead <= daysAhead) open.push_back(std::move(repeat));
    }
    return open;
}

// With "expires" and "expired", -1 gives "expired", 0 "expires today" and 7 "expires in 7 days".
// From 8 on there is no phrase, and rowTexts() writes the date instead.
std::optional<QString> expiryPhrase(qint64 days, const QString& present, const QString& past) {
    if (days < 0) return past;
    if (days == 0) return present + QStringLiteral(" today");
    if (days == 1) return present + QStringLiteral(" tomorrow");
    if (days <= 7) return present + QStringLiteral(" in %1 days").arg(days);
    return std::nullopt;
}

std::pair<QString, QString> rowTexts(const CalendarEvent& event, const QDateTime& now) {
    const QString day = text(event.dueDate);
    const auto date = calendarDate(day);
    const QString weekday = date ? QLocale().dayName(date->date().dayOfWeek(), QLocale::ShortFormat) : QString();
    const QString line = weekday + QStringLiteral(", ") + calendarDayText(day, now);
    if (event.status() == EventStatus::completed)
        return {event.cents ? QStringLiteral("Paid") : QStringLiteral("Completed"), line};
    if (event.status() == EventStatus::dismissed) return {QStringLiteral("Dismissed"), line};
    const auto days = daysUntil(day, now);
    if (!days) return {day, QString()};
    QString status;
    if (event.expiry) {
        const auto [presentVerb, pastVerb] = Expiry::verbs(event.dateKind);
        const QString present = QString::fromLatin1(presentVerb.data(), qsizetype(presentVerb.size()));
        const QString past = QString::fromLatin1(pastVerb.data(), qsizetype(pastVerb.size()));
        status = expiryPhrase(*days, present, past).value_or(present + u' ' + calendarDayText(day, now));
    } else {
        status = dueText(day, now);
    }
    // Beyond a week an expiry's status already carries the date, so the second text is the weekday
    // alone.
    return {status, *days > 7 ? weekday : line};
}

QString repeatLabel(RecurrenceRule rule, std::int64_t interval) {
    const QString raw = QString::fromLatin1(rawValue(rule).data());
    // Intervals below 2 read as the plain rule with a capital first letter. From 2 on the rule's
    // numeric value picks the unit, so the units must keep the enum's order; 3 with "weeks" gives
    // "Every 3 weeks".
    if (interval < 2) return raw.left(1).toUpper() + raw.mid(1);
    static const char* units[] = {"days", "weeks", "months", "quarters", "years"};
    return QStringLiteral("Every %1 %2").arg(interval).arg(QString::fromLatin1(units[static_cast<int>(rule)]));
}

QString eventsNoun(qint64 count, const QString& status, bool autoCompleted) {
    const QString word = autoCompleted ? QStringLiteral("auto-completed") : status;
    return word + (count == 1 ? QStringLiteral(" event") : QStringLiteral(" events"));
}

std::optional<CalendarEvent> eventForReminder(const QString& identifier, const std::vector<CalendarEvent>& events) {
    // Builds each event's identifier from its id and series date and compares it whole, so a
    // reminder for another date of the same series finds nothing.
    for (const CalendarEvent& event : events)
        if (!event.projected &&
            QStringLiteral("calendar.event.%1.%2").arg(event.id).arg(text(event.seriesDate())) == identifier)
            return event;
    return std::nullopt;
}

} // namespace qor
