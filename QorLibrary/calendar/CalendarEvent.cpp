/*
 * Answers questions about a calendar event from its own fields: which keys it goes by, how it is
 * labelled, whether it is due, and which repeats follow it. The answers rest on two separate days:
 * seriesDate identifies the occurrence, while stateDay picks the day its state is kept under.
 * Nothing here changes the event itself; repeats are returned as altered copies.
 */
#include "calendar/CalendarEvent.h"

#include "base/DocumentKind.h"

#include <ctime>

namespace qor {

namespace {

// Returns a reference to one of its arguments, so they must outlive the result. The third is
// returned even when it is empty.
const std::string& firstNonEmpty(const std::string& a, const std::string& b, const std::string& c) {
    if (!a.empty()) return a;
    return b.empty() ? c : b;
}

// The local year and month of an instant.
std::pair<int, int> localMonth(CalendarClock::time_point instant) {
    const std::time_t seconds = CalendarClock::to_time_t(instant);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1};
}

// The caller must have checked that recurrence is set, as it is dereferenced here. The rule counts
// from the anchor, or from the state day when there is no anchor.
std::vector<CalendarEvent> repeatCopies(const CalendarEvent& event, std::int64_t count) {
    const EventKey stateKey = event.stateKey();
    std::vector<CalendarEvent> copies;
    for (const std::string& day :
         EventRecurrence::occurrences(event.seriesDate(), count, event.anchor.empty() ? stateKey.dueDate : event.anchor,
                                      event.recurrence->rule, event.recurrence->interval, event.recurrence->endDate)) {
        CalendarEvent copy = event;
        // Without a state the copy reads as pending, so a snooze or payment of the original does
        // not spread to its repeats.
        copy.state.reset();
        copy.occurrence = day;
        copy.dueDate = day;
        copy.projected = true;
        copies.push_back(std::move(copy));
    }
    return copies;
}

} // namespace

// The suffix keeps a projected copy apart from a real event with the same id and day, as in
// "7-2024-05-01-next" against "7-2024-05-01".
std::string CalendarEvent::key() const { return std::to_string(id) + "-" + seriesDate() + (projected ? "-next" : ""); }

const std::string& CalendarEvent::stateDay() const { return firstNonEmpty(printed, occurrence, dueDate); }

EventKey CalendarEvent::seriesKey() const { return ruleFrom.empty() ? stateKey() : EventKey{id, ruleFrom}; }

// The snooze day itself no longer counts as snoozed: with a snooze until 2024-05-10 this holds on
// the 9th and not on the 10th.
bool CalendarEvent::snoozedPast(CalendarClock::time_point now) const {
    return isOpen() && state && state->snoozedUntil && calendarDayString(now) < *state->snoozedUntil;
}

namespace {

struct Kind {
    std::string_view title, symbol;
};

// The label and symbol of a date kind, and of a card type when the day is a due day.
Kind kindOf(const CalendarEvent& event) {
    // Expiry and subscription dates are labelled by their date kind before the card type is looked
    // at, so an insurance card's expiry does not become "Premium Due".
    if (event.expiry || Expiry::isSubscription(event.dateKind)) {
        const std::string_view title = Expiry::title(event.dateKind);
        switch (event.dateKind) {
        case ExpiryKind::renews:
        case ExpiryKind::subscriptionRenews:
            return {title, "arrow.triangle.2.circlepath"};
        case ExpiryKind::subscriptionStarts:
            return {title, "calendar.badge.plus"};
        default:
            return {title, "calendar.badge.exclamationmark"};
        }
    }
    const std::string& type = event.cardType;
    // Only the presence of an amount matters, so a bill paid down to zero keeps its payment label.
    const bool amount = event.cents.has_value();
    if (type == "manual") return {"Event", "calendar"};
    if (type == DocumentKind::invoice) return {"Invoice Due", "doc.text"};
    if (type == DocumentKind::accountStatement) return {"Payment Due", "doc.text"};
    if (type == DocumentKind::bankStatement || type == DocumentKind::cardStatement)
        return {"Payment Due", "creditcard"};
    if (type == DocumentKind::insurance)
        return amount ? Kind{"Premium Due", "receipt"} : Kind{"Renewal", "arrow.triangle.2.circlepath"};
    if (type == DocumentKind::taxDocument) return {"Tax Deadline", "building.columns"};
    if (type == DocumentKind::idDocument || type == DocumentKind::vehicleTitle)
        return {"Renewal", "arrow.triangle.2.circlepath"};
    if (type == DocumentKind::governmentForm || type == DocumentKind::legal || type == DocumentKind::notice ||
        type == DocumentKind::letter)
        return {"Deadline", "calendar.badge.clock"};
    if (type == DocumentKind::medical)
        return amount ? Kind{"Bill Due", "receipt"} : Kind{"Deadline", "calendar.badge.clock"};
    return {"Bill Due", "receipt"};
}

} // namespace

std::string CalendarEvent::kindTitle() const { return std::string(kindOf(*this).title); }

std::string CalendarEvent::kindSymbol() const { return std::string(kindOf(*this).symbol); }

// The due day plays no part: an open event counts as due even when its day lies ahead, unless a
// snooze holds it back.
bool CalendarEvent::isDue(CalendarClock::time_point on) const {
    if (!isOpen()) return false;
    if (!state || !state->snoozedUntil) return true;
    return calendarDayString(on) >= *state->snoozedUntil;
}

// The payment's own date decides the month, so a bill paid on 2024-04-30 and marked on 2024-05-02
// counts for April. If that date can't be read, the local month of the last state update stands
// in. A completed event without a payment doesn't count.
bool CalendarEvent::completedInMonthOf(CalendarClock::time_point date) const {
    if (!state || state->status != EventStatus::completed || !state->paidBy) return false;
    const auto paid = dayDate(state->paidBy->date);
    std::pair<int, int> month;
    if (paid) {
        const std::chrono::year_month_day ymd{*paid};
        month = {int(ymd.year()), int(unsigned(ymd.month()))};
    } else {
        month = localMonth(std::chrono::time_point_cast<CalendarClock::duration>(state->updatedAt));
    }
    return month == localMonth(date);
}

std::vector<CalendarEvent> CalendarEvent::nextRepeats(std::int64_t count, CalendarClock::time_point now) const {
    if (!recurrence || !isDue(now) || takenOver) return {};
    return repeatCopies(*this, count);
}

// For an open event snoozedPast is the exact opposite of isDue, so this test lets through the same
// events as nextRepeats; a change to the snooze rule in one place affects whether they still
// agree.
std::vector<CalendarEvent> CalendarEvent::projectedRepeats(std::int64_t count, CalendarClock::time_point now) const {
    if (!recurrence || !isOpen() || snoozedPast(now) || takenOver) return {};
    return repeatCopies(*this, count);
}

} // namespace qor
