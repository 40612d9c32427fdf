/*
 * Builds the calendar's event list from documents, manual events and stored states.
 * DerivationSources gathers the input, documentEvents makes up to three events per document, and
 * applyStates merges copies, groups the rest and has settleGroup expand repeats and hand them on
 * to later documents. settledStates reads and settles again until no missing state is left to
 * write. deriveEvents without kept data computes everything afresh, while the SettledEvents path
 * settles changed groups and merges them into a kept list. Both paths have to filter and order
 * alike.
 */
#include "calendar/CalendarDerivation.h"

#include "base/DocumentKind.h"
#include "calendar/CalendarBills.h"
#include "store/ImportStore.h"
#include "store/books/BookRecordStore.h"
#include "store/cards/CardStore.h"
#include "store/cards/EntityNameStore.h"
#include "store/documents/DocumentStore.h"
#include "store/money/BillPaymentStore.h"
#include "store/money/DueEventStore.h"
#include "store/records/ManualEventStore.h"
#include "store/documents/LibraryRowStore.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace qor::CalendarModel {

namespace {

constexpr DocumentKinds noDueEventTypes{DocumentKind::investmentStatement, DocumentKind::receipt, DocumentKind::payStub,
                                        DocumentKind::bankStatement};
constexpr DocumentKinds amountlessExpiryTypes{DocumentKind::insurance, DocumentKind::idDocument,
                                              DocumentKind::vehicleTitle, DocumentKind::governmentForm};
constexpr DocumentKinds statementCardTypes{DocumentKind::bankStatement, DocumentKind::cardStatement,
                                           DocumentKind::accountStatement};

// Repeats stop here even when every state says go on: a rule of one day over a long past is
// the most a person can have marked.
constexpr int maxOccurrences = 5000;

bool expiryKeeping(DocumentKind type) { return amountlessExpiryTypes.contains(type) || type == DocumentKind::legal; }

const EventState* stateAt(const EventStates& states, const EventKey& key) {
    const auto found = states.find(key);
    return found == states.end() ? nullptr : &found->second;
}

bool hasRule(const EventState* state) { return state && state->recurrence; }

// The running position of a repeat expansion.
struct Stepping {
    // The rule in force, empty when there is none or when it cannot take a single step.
    std::optional<EventRecurrence> recurrence;
    // The day in the series where the rule began.
    std::string from;
    // The day steps are counted from, which differs from the day above once that occurrence has
    // been moved.
    std::string anchor;
    std::int64_t step = 0;

    // Moving the occurrence that holds the rule shifts what follows. A weekly rule at 2024-03-01
    // moved to 2024-03-04 gives 2024-03-11 next, not 2024-03-08.
    Stepping(const std::optional<EventRecurrence>& rule, const std::string& day, const EventState* state)
        : from(day), anchor(state && state->rescheduledTo ? *state->rescheduledTo : day) {
        if (!rule) return;
        // An interval below 1 would step onto the same day for ever.
        const EventRecurrence clamped = rule->clampedStep();
        // A trial step: a rule that cannot reach one more day is treated as no rule.
        const bool steps =
            EventRecurrence::nextDate(1, anchor, clamped.rule, clamped.interval, clamped.endDate).has_value();
        // A rule ending on or before its first day has nothing left to repeat. This is also how
        // the ended rule of a split series stops mattering.
        if (steps && (!clamped.endDate || from < *clamped.endDate)) recurrence = clamped;
    }

    // The step number grows and is applied to the anchor, not to the previous day. A monthly rule
    // from 31 January therefore returns to 31 March after the shorter February.
    std::optional<std::string> next() {
        ++step;
        if (!recurrence) return std::nullopt;
        return EventRecurrence::nextDate(step, anchor, recurrence->rule, recurrence->interval, recurrence->endDate);
    }
};

// An origin that is already set is passed on, so a series handed from document to document keeps
// the key of the first one.
CalendarEvent::Carry carryOf(const CalendarEvent& occurrence) {
    return {occurrence.recurrence, occurrence.priority, occurrence.remindDays,
            occurrence.origin.value_or(occurrence.stateKey())};
}

// Seven days apart still counts, in either direction; a day that cannot be read is near nothing.
bool within7Days(const std::string& day, const std::string& other) {
    const auto apart = daysBetween(day, other);
    return apart && std::llabs(*apart) <= 7;
}

// Due events of one payee and card type share a group, while expiries are separated by their kind,
// so an expiry of one kind cannot replace or continue another.
std::string groupKey(const CalendarEvent& event, const std::map<std::int64_t, CalendarEvent::Payee>& payees) {
    return payeeKey(event, payees) + "|" + event.cardType + "|" +
           (event.expiry ? std::string(rawValue(event.dateKind)) : std::string("due"));
}

const std::string& datedOf(const CalendarEvent& event, const std::map<std::int64_t, CalendarEvent::Payee>& payees) {
    // The function returns a reference, so the empty result needs storage that outlives the call.
    static const std::string none;
    const auto found = payees.find(event.id);
    return found == payees.end() ? none : found->second.dated;
}

// Expiries that a later one of the same account or reference replaces are dropped.
std::vector<CalendarEvent> latestExpiries(const std::vector<CalendarEvent>& group,
                                          const std::map<std::int64_t, CalendarEvent::Payee>& payees) {
    // Account number and reference go into one set, so a number printed as the account on one
    // document matches the same number read as a reference on another.
    const auto identifiers = [&](const CalendarEvent& event) {
        std::set<std::string> ids;
        const auto found = payees.find(event.id);
        if (found == payees.end()) return ids;
        for (const std::string& text : {found->second.account, found->second.reference})
            if (auto id = normalisedNumber(text); !id.empty()) ids.insert(std::move(id));
        return ids;
    };
    std::vector<std::set<std::string>> ids;
    for (const CalendarEvent& event : group) ids.push_back(identifiers(event));
    std::vector<CalendarEvent> kept;
    for (std::size_t i = 0; i < group.size(); ++i) {
        bool replaced = false;
        for (std::size_t j = 0; j < group.size() && !replaced; ++j) {
            // Only a strictly later day can replace, so two expiries on the same day both stay. An
            // event without identifiers is never replaced.
            if (group[j].dueDate <= group[i].dueDate) continue;
            replaced = std::any_of(ids[i].begin(), ids[i].end(), [&](const auto& id) { return ids[j].count(id); });
        }
        if (!replaced) kept.push_back(group[i]);
    }
    return kept;
}

DocumentCard cardOf(const LibraryRow& row, const std::map<std::int64_t, std::string>& terms) {
    DocumentCard card;
    card.type = DocumentKind::namedOrOther(row.type.value_or(""));
    card.date = CardDay::fromText(row.date);
    // A total in another currency is left out; the document can still give a due event, but one
    // without an amount.
    if (row.isHomeCurrency()) card.totalCents = row.totalCents;
    card.issuer = row.issuer.value_or("");
    card.title = row.title.value_or("");
    // With vendor terms the document's own date stands in as due day. Grouping and state keys then
    // use that date, and applyTerms puts the real due day in afterwards, so other terms do not
    // move the key of a stored state.
    card.dueDate = CardDay::fromText(row.dueDate ? row.dueDate : (terms.count(row.id) ? row.date : std::nullopt));
    card.expiresAt = CardDay::fromText(row.expiresAt);
    card.expiresKind = row.expiresKind;
    card.startsAt = CardDay::fromText(row.startsAt);
    return card;
}

CalendarEvent manualEvent(const ManualEvent& manual) {
    CalendarEvent event;
    // The negative id keeps manual events apart from documents in the state keys. settleChanged
    // relies on the sign to notice a changed manual state.
    event.id = -manual.id;
    event.title = manual.title;
    event.dueDate = manual.dueDate;
    event.cents = manual.cents;
    event.notes = manual.notes;
    event.cardType = "manual";
    return event;
}

} // namespace

const DocumentKinds& typesWithoutEvents() {
    static constexpr DocumentKinds types{DocumentKind::financialReport, DocumentKind::academicPaper};
    return types;
}

std::vector<CalendarEvent> documentEvents(const DocumentCard& card, std::int64_t id, const std::string& name,
                                          const std::string& resolvedName, bool bill) {
    std::vector<CalendarEvent> events;
    if (typesWithoutEvents().contains(card.type)) return events;
    // The printed name is kept beside the title even when a resolved name replaces it there.
    const std::string printedName = !card.issuer.empty() ? card.issuer : !card.title.empty() ? card.title : name;
    const std::string title = resolvedName.empty() ? printedName : resolvedName;
    std::optional<Cents> amount = card.totalCents;
    // When the due day of such a document is really its expiry day, the total is not an amount to
    // pay, unless the document is a known bill.
    if (!bill && amountlessExpiryTypes.contains(card.type) && card.expiresAt == card.dueDate) amount.reset();
    const ExpiryKind kind = Expiry::parse(card.expiresKind);
    std::optional<CardDay> expiryDay, startDay;
    // Some types keep an expiry of whatever kind. The others need a kind more specific than plain
    // expiry or renewal.
    if (card.expiresAt && (expiryKeeping(card.type) || (kind != ExpiryKind::expires && kind != ExpiryKind::renews)))
        expiryDay = card.expiresAt;
    // A start on the document's own date is not worth a separate event.
    if (card.startsAt && card.startsAt != card.date) startDay = card.startsAt;

    CalendarEvent base;
    base.id = id;
    base.title = title;
    base.cardType = card.type.text();
    base.printedName = printedName;
    // Due, expiry and start are tried in this order, and a day already taken gets no second event.
    // One document thus never yields two events on the same day.
    const auto made = [&](const std::string& day) {
        return std::any_of(events.begin(), events.end(), [&](const CalendarEvent& e) { return e.dueDate == day; });
    };
    // A zero or negative amount leaves nothing to pay and gives no due event, but a missing amount
    // still does.
    if (card.dueDate && !noDueEventTypes.contains(card.type) && !(amount && *amount <= 0)) {
        CalendarEvent due = base;
        due.cents = amount;
        due.dueDate = card.dueDate->text();
        // A due day that is also the expiry day gives a single event marked as expiry, so it later
        // bypasses the merging of bills.
        due.expiry = expiryDay == card.dueDate;
        if (due.expiry || Expiry::isSubscription(kind))
            due.dateKind = kind;
        else
            due.dateKind = startDay == card.dueDate ? ExpiryKind::subscriptionStarts : ExpiryKind::expires;
        events.push_back(std::move(due));
    }
    if (expiryDay && !made(expiryDay->text())) {
        CalendarEvent expiry = base;
        expiry.dueDate = expiryDay->text();
        expiry.expiry = true;
        expiry.dateKind = kind;
        events.push_back(std::move(expiry));
    }
    if (startDay && !made(startDay->text())) {
        CalendarEvent start = base;
        start.dueDate = startDay->text();
        // Starts are marked as expiry as well, which keeps them out of bill merging and groups
        // them by their kind.
        start.expiry = true;
        start.dateKind = ExpiryKind::subscriptionStarts;
        events.push_back(std::move(start));
    }
    return events;
}

std::map<std::int64_t, CalendarEvent::Payee> payees(const std::vector<LibraryRow>& rows,
                                                    const EntityResolver& resolver) {
    std::map<std::int64_t, CalendarEvent::Payee> out;
    for (const auto& [id, identity] : billIdentities(rows, resolver))
        out[id] = {identity.payee, identity.dated, identity.accountNumber, identity.reference};
    return out;
}

std::string payeeKey(const CalendarEvent& event, const std::map<std::int64_t, CalendarEvent::Payee>& payees) {
    const auto found = payees.find(event.id);
    // Without a known payee the document's own id is the key, so it shares a group with no other
    // document.
    return found == payees.end() ? "#" + std::to_string(event.id) : found->second.id;
}

std::vector<CalendarEvent> mergeDuplicateBills(const std::vector<CalendarEvent>& events,
                                               const std::map<std::int64_t, CalendarEvent::Payee>& payees,
                                               const EventStates& states) {
    std::vector<CalendarEvent> out;
    std::vector<BillEvent> bills;
    // One due event per document goes into the buckets; expiry events pass through.
    std::unordered_map<std::int64_t, const CalendarEvent*> byID;
    for (const CalendarEvent& event : events) {
        // Events without an amount and expiries go straight to the output, ahead of the merged
        // bills.
        if (!event.cents || event.expiry) {
            out.push_back(event);
            continue;
        }
        byID[event.id] = &event;
        bills.push_back({event.id, event.title, event.cents, event.dueDate});
    }
    std::map<std::int64_t, BillIdentity> identities;
    for (const auto& [id, payee] : payees) identities[id] = {payee.id, payee.dated, payee.account, payee.reference};
    const auto order = [&](const BillEvent& bill) {
        const CalendarEvent& event = *byID.at(bill.id);
        const auto payee = payees.find(bill.id);
        // A copy with a stored state wins, so a mark made on it is not lost. Then the later
        // document date decides, and last the greater id, which settles ties.
        return EventOrder{states.count(event.occurrenceKey()) > 0,
                          payee == payees.end() ? std::string() : payee->second.dated, bill.id};
    };
    for (const BillEvent& bill : collapseDuplicates(bills, identities, order)) out.push_back(*byID.at(bill.id));
    return out;
}

EventStates supersedeOlderStatements(const std::vector<CalendarEvent>& series, const EventStates& states) {
    // The last event speaks for the series: it has to be a due event of a statement, or the states
    // are returned as they came.
    if (series.empty() || series.back().expiry || !statementCardTypes.contains(series.back().cardType)) return states;
    // Older statements count as completed in this copy of the states, not in the store.
    // try_emplace leaves a real state alone, and statements on the same day as the last one stay
    // open.
    EventStates out = states;
    for (std::size_t i = 0; i + 1 < series.size(); ++i)
        if (series[i].dueDate < series.back().dueDate)
            out.try_emplace(series[i].occurrenceKey(), EventState(EventStatus::completed));
    return out;
}

// Expands one event into its series. The first entry is the event's own day, and further days
// follow while the rule steps and the occurrences are closed. With a weekly rule from 2024-03-01,
// states completed on 03-01 and 03-08 and none later, the result is those two and an open one on
// 03-15.
std::vector<CalendarEvent> occurrences(const CalendarEvent& event, const EventStates& states,
                                       const std::optional<CalendarEvent::Carry>& carry) {
    const EventState* own = stateAt(states, event.occurrenceKey());
    // The event's own rule wins over one carried from an earlier document; priority and reminder
    // days below follow the same order.
    const std::optional<EventRecurrence> rule = hasRule(own) ? own->recurrence
                                                : carry      ? carry->recurrence
                                                             : std::nullopt;
    const bool ruleCarried = !hasRule(own) && carry && carry->recurrence;
    const auto priority = own && own->priority ? own->priority : carry ? carry->priority : std::nullopt;
    const auto remindDays = own && own->remindDays ? own->remindDays : carry ? carry->remindDays : std::nullopt;

    Stepping stepping(rule, event.dueDate, own);
    std::vector<CalendarEvent> out;
    std::string running = event.dueDate;
    // The limit ends a walk that the stored states would let run on.
    while (int(out.size()) < maxOccurrences) {
        // Each repeat has its state under the document's id and the unmoved day of the series.
        const EventState* state = stateAt(states, {event.id, running});
        // A state with a rule of its own, further along the series, starts a new count from that
        // day. The first day is left out because the stepping was already built from it.
        if (running != event.dueDate && hasRule(state)) stepping = Stepping(state->recurrence, running, state);
        CalendarEvent copy = event;
        copy.occurrence = running;
        copy.printed = event.dueDate;
        copy.recurrence = stepping.recurrence;
        copy.ruleFrom = stepping.from;
        copy.anchor = stepping.anchor;
        copy.state = state ? std::optional<EventState>(*state) : std::nullopt;
        copy.priority = priority;
        copy.remindDays = remindDays;
        copy.origin = carry ? std::optional<EventKey>(carry->origin) : std::nullopt;
        copy.carried = ruleCarried && stepping.from == event.dueDate && stepping.recurrence.has_value();
        // A moved occurrence shows its new day, while the occurrence field keeps the series day
        // that its state is stored under.
        copy.dueDate = state && state->rescheduledTo ? *state->rescheduledTo : running;
        // Whatever was last has now been followed by another occurrence.
        if (!out.empty()) out.back().takenOver = true;
        out.push_back(std::move(copy));
        const std::optional<std::string> next = stepping.next();
        // The rule is used up, so the last occurrence must not show it; settleGroup would
        // otherwise look for a document to continue it.
        if (!next) {
            out.back().recurrence.reset();
            break;
        }
        // The walk stops at the first open occurrence, unless the next day already has a stored
        // state that still has to be shown.
        const bool open = !state || isOpen(state->status);
        if (open && !states.count({event.id, *next})) break;
        running = *next;
    }
    return out;
}

// Settles documents of one group in day order. A repeat predicted from one document is matched
// with a later real document within seven days, and either its completion or its rule passes to
// that document, so the same payment is not listed twice. States that this implies go into
// writeBack; the store is not touched.
std::vector<CalendarEvent> settleGroup(const std::vector<CalendarEvent>& group, const EventStates& states,
                                       EventStates& writeBack) {
    std::unordered_set<std::string> consumed;
    std::unordered_map<std::string, CalendarEvent::Carry> carryOver;
    std::vector<CalendarEvent> out;
    for (std::size_t i = 0; i < group.size(); ++i) {
        const CalendarEvent& event = group[i];
        // An earlier repeat already stands for this document, so it gives no events of its own.
        if (consumed.count(event.key())) continue;
        const auto carried = carryOver.find(event.key());
        std::vector<CalendarEvent> occurs =
            occurrences(event, states, carried == carryOver.end() ? std::nullopt : std::optional(carried->second));
        // Visits the strictly later events not yet consumed, in group order, until the visitor
        // answers true.
        const auto laterEvents = [&](const auto& visit) {
            for (std::size_t j = i + 1; j < group.size(); ++j)
                if (group[j].dueDate > event.dueDate && !consumed.count(group[j].key()) && visit(group[j])) return;
        };
        bool handedOver = false;
        for (std::size_t k = 0; k < occurs.size() && !handedOver; ++k) {
            const CalendarEvent& occurrence = occurs[k];
            // The first occurrence is the document's own day. Only repeats after it can stand for
            // another document.
            if (occurrence.occurrence == occurrence.printed || !isCalendarDay(occurrence.occurrence)) continue;
            laterEvents([&](const CalendarEvent& later) {
                if (!within7Days(occurrence.occurrence, later.dueDate)) return false;
                // A repeat for 2024-04-01 was marked paid, then a document due on 2024-04-03
                // arrives without a state. The document is consumed in this pass, and the
                // completion with its payment is noted under the document's own key.
                if (occurrence.status() == EventStatus::completed && !states.count(later.occurrenceKey())) {
                    consumed.insert(later.key());
                    EventState paid(EventStatus::completed);
                    paid.paidBy = occurrence.state->paidBy;
                    writeBack.insert_or_assign(later.occurrenceKey(), paid);
                    return true;
                }
                // The carry has to be taken before the resize below, which destroys this
                // occurrence and those after it. From here the later document continues the
                // series.
                carryOver.insert_or_assign(later.key(), carryOf(occurrence));
                occurs.resize(k);
                handedOver = true;
                return true;
            });
        }
        // The expansion stopped at an occurrence whose rule goes on. One step is looked ahead,
        // since a later document may already cover the next repeat that was not expanded.
        if (!handedOver && !occurs.empty() && occurs.back().recurrence) {
            CalendarEvent& last = occurs.back();
            const EventRecurrence& rule = *last.recurrence;
            // An empty anchor falls back to the state key's day, as reschedule does.
            const auto next = EventRecurrence::occurrences(last.seriesDate(), 1,
                                                           last.anchor.empty() ? last.stateKey().dueDate : last.anchor,
                                                           rule.rule, rule.interval, rule.endDate);
            if (!next.empty())
                laterEvents([&](const CalendarEvent& later) {
                    if (!within7Days(next.front(), later.dueDate)) return false;
                    carryOver.insert_or_assign(later.key(), carryOf(last));
                    // A later expiry replaces the earlier one entirely, whereas an earlier due
                    // event stays listed and is just marked as taken over. The carry is made first
                    // because pop_back destroys what last refers to.
                    if (last.expiry)
                        occurs.pop_back();
                    else
                        last.takenOver = true;
                    return true;
                });
        }
        for (CalendarEvent& occurrence : occurs) out.push_back(std::move(occurrence));
    }
    return out;
}

namespace {

// The merged events by group, each group in its order.
std::map<std::string, std::vector<CalendarEvent>>
sortedGroups(std::vector<CalendarEvent> merged, const std::map<std::int64_t, CalendarEvent::Payee>& payees) {
    std::map<std::string, std::vector<CalendarEvent>> groups;
    for (CalendarEvent& event : merged) groups[groupKey(event, payees)].push_back(std::move(event));
    for (auto& [key, group] : groups)
        std::stable_sort(group.begin(), group.end(), [&](const CalendarEvent& a, const CalendarEvent& b) {
            // Document date and id break ties between equal days, so the order within a group does
            // not depend on how the rows arrived.
            return std::tie(a.dueDate, datedOf(a, payees), a.id) < std::tie(b.dueDate, datedOf(b, payees), b.id);
        });
    return groups;
}

// One sorted group settled; it reads only the states of its own documents.
std::vector<CalendarEvent> settleSorted(std::vector<CalendarEvent> group,
                                        const std::map<std::int64_t, CalendarEvent::Payee>& payees,
                                        const EventStates& states, EventStates& writeBack) {
    // Once any event of the group has a rule, older expiries are kept, because the rule may sit on
    // one that would be dropped and its series would go with it.
    const bool ruled = std::any_of(group.begin(), group.end(), [&](const CalendarEvent& event) {
        return hasRule(stateAt(states, event.occurrenceKey()));
    });
    if (!ruled && group.front().expiry) group = latestExpiries(group, payees);
    const bool statements = !group.back().expiry && statementCardTypes.contains(group.back().cardType);
    // The completed marks for older statements reach settleGroup alone and are not themselves
    // noted for writing.
    return statements ? settleGroup(group, supersedeOlderStatements(group, states), writeBack)
                      : settleGroup(group, states, writeBack);
}

// An expiry on the day of a due event of the same document goes.
void dropExpiriesOnDueDays(std::vector<CalendarEvent>& settled) {
    // This looks at settled events, so the due days include repeats and not just the printed days.
    std::set<EventKey> dueKeys;
    for (const CalendarEvent& event : settled)
        if (!event.expiry) dueKeys.insert(event.occurrenceKey());
    std::erase_if(settled, [&](const CalendarEvent& e) { return e.expiry && dueKeys.count(e.occurrenceKey()); });
}

// The bills' own keys that have a state: what merging duplicates reads of the states.
std::set<EventKey> mergingKeys(const std::vector<CalendarEvent>& events, const EventStates& states) {
    std::set<EventKey> keys;
    for (const CalendarEvent& event : events)
        if (event.cents && !event.expiry && states.count(event.occurrenceKey())) keys.insert(event.occurrenceKey());
    return keys;
}

std::vector<std::int64_t> idsOf(const std::vector<CalendarEvent>& events) {
    std::vector<std::int64_t> ids;
    ids.reserve(events.size());
    for (const CalendarEvent& event : events) ids.push_back(event.id);
    return ids;
}

// The documents whose states differ between the two.
std::set<std::int64_t> changedDocuments(const EventStates& before, const EventStates& now) {
    std::set<std::int64_t> ids;
    auto a = before.begin();
    auto b = now.begin();
    // Both maps are sorted by key, so one walk in step finds every difference. A key present on
    // one side only, or present on both with unequal states, adds its document.
    while (a != before.end() || b != now.end()) {
        if (b == now.end() || (a != before.end() && a->first < b->first)) {
            ids.insert((a++)->first.documentID);
        } else if (a == before.end() || b->first < a->first) {
            ids.insert((b++)->first.documentID);
        } else {
            if (!(a->second == b->second)) ids.insert(a->first.documentID);
            ++a;
            ++b;
        }
    }
    return ids;
}

} // namespace

// Copies are merged before grouping, or two readings of one bill would be settled as two documents
// of a series. Expiries are compared with due days last, when the repeats exist.
std::vector<CalendarEvent> applyStates(const std::vector<CalendarEvent>& events,
                                       const std::map<std::int64_t, CalendarEvent::Payee>& payees,
                                       const EventStates& states, EventStates& writeBack) {
    std::vector<CalendarEvent> settled;
    for (auto& [key, group] : sortedGroups(mergeDuplicateBills(events, payees, states), payees))
        for (CalendarEvent& event : settleSorted(std::move(group), payees, states, writeBack))
            settled.push_back(std::move(event));
    dropExpiriesOnDueDays(settled);
    return settled;
}

namespace {

// Terms apply to the document's own occurrence, not to its repeats or expiries, and a day the user
// has chosen by moving the event stays. A repeat is recognised by an occurrence key that differs
// from the state key.
void applyTerms(CalendarEvent& event, const std::map<std::int64_t, std::string>& terms) {
    const auto term = terms.find(event.id);
    if (term == terms.end() || event.expiry || !(event.occurrenceKey() == event.stateKey())) return;
    if (!event.state || !event.state->rescheduledTo) event.dueDate = term->second;
}

using Place = SettledEvents::Place;

struct Placed {
    CalendarEvent event;
    Place place;
};

// The order of sorting by day the groups' events one after another and the manual events after
// them, keeping their order among equals.
bool placedBefore(const CalendarEvent& a, const Place& at, const CalendarEvent& b, const Place& bt) {
    // A missing priority sorts like 5. Group rank and index as last criteria reproduce the order
    // that the stable sort in deriveEvents keeps among equals, which lets orderedEvents use an
    // unstable sort.
    const std::int64_t pa = a.priority.value_or(5), pb = b.priority.value_or(5);
    return std::tie(a.dueDate, pa, a.title, at.group, at.index) < std::tie(b.dueDate, pb, b.title, bt.group, bt.index);
}

bool placedBefore(const Placed& a, const Placed& b) { return placedBefore(a.event, a.place, b.event, b.place); }

// Adds or takes away the due occurrences of one group. touched records at first sight whether the
// key was there before, and later calls leave that entry alone. A key counted once, then
// subtracted and added again, ends up present and recorded as present, so it counts as unchanged.
void countDueKeys(const std::vector<CalendarEvent>& settled, int by, std::map<EventKey, int>& counts,
                  std::map<EventKey, bool>& touched) {
    for (const CalendarEvent& event : settled) {
        if (event.expiry) continue;
        const EventKey key = event.occurrenceKey();
        auto [count, added] = counts.try_emplace(key, 0);
        touched.try_emplace(key, !added && count->second > 0);
        count->second += by;
        // Keys at zero are removed because others test for mere presence in the map.
        if (count->second == 0) counts.erase(count);
    }
}

// The groups whose states changed since last settled again; what the ordered list holds of them,
// and of any other group with an expiry whose due day came or went, is marked stale.
void settleChanged(const std::vector<CalendarEvent>& events, const std::map<std::int64_t, CalendarEvent::Payee>& payees,
                   const EventStates& states, EventStates& writeBack, SettledEvents& last) {
    // Merging reads nothing of the states except whether a bill's own key has one, so comparing
    // these keys shows whether it must run again.
    std::set<EventKey> merging = mergingKeys(events, states);
    std::set<std::string> unsettled;
    bool regroup = !last.valid;
    std::optional<std::vector<CalendarEvent>> merged;
    // A state that appeared or went on a bill's own day may change which copy of a bill read twice
    // is kept.
    if (!regroup && merging != last.merging) {
        merged = mergeDuplicateBills(events, payees, states);
        // A different set of keys may still keep the same copies; then the groups stand and no
        // regrouping is needed.
        regroup = idsOf(*merged) != last.mergedIDs;
    }
    last.merging = std::move(merging);
    if (regroup) {
        // The merge result from the test above is reused when there is one.
        if (!merged) merged = mergeDuplicateBills(events, payees, states);
        last.mergedIDs = idsOf(*merged);
        last.groups = sortedGroups(std::move(*merged), payees);
        last.settled.clear();
        last.groupsOf.clear();
        last.ranks.clear();
        for (const auto& [key, group] : last.groups) {
            unsettled.insert(key);
            // Ranks follow the map's key order, the order in which applyStates appends the groups.
            // The size is read before the insertion, so they start at 0.
            last.ranks.emplace(key, last.ranks.size());
            // One document can be in several groups, for instance with a due event and a start,
            // and a changed state then unsettles all of them.
            for (const CalendarEvent& event : group) last.groupsOf[event.id].insert(key);
        }
        // With new groups the kept places mean nothing, so orderedEvents has to rebuild its list
        // and the due-day counts.
        last.reorder = true;
    } else {
        for (const std::int64_t id : changedDocuments(last.states, states)) {
            // Manual events belong to no group and are expanded again in orderedEvents.
            if (id < 0) last.manualStale = true;
            if (const auto found = last.groupsOf.find(id); found != last.groupsOf.end())
                unsettled.insert(found->second.begin(), found->second.end());
        }
    }
    std::map<EventKey, bool> touched; // each with whether it had a due occurrence before
    for (const auto& [key, group] : last.groups) {
        // Each group keeps its settled events together with the states it wanted written, so a
        // group that is not settled again still reports them.
        auto& [done, written] = last.settled[key];
        if (unsettled.count(key)) {
            written.clear();
            std::vector<CalendarEvent> again = settleSorted(group, payees, states, written);
            if (!last.reorder) {
                // The old events are counted out before the new ones are counted in, while done
                // still holds the old ones. During a rebuild this is left to orderedEvents.
                countDueKeys(done, -1, last.dueKeys, touched);
                countDueKeys(again, 1, last.dueKeys, touched);
                last.stale.insert(key);
            }
            done = std::move(again);
        }
        for (const auto& [state, value] : written) writeBack.insert_or_assign(state, value);
    }
    // What remains are the keys that gained or lost their last due occurrence.
    std::erase_if(touched, [&](const auto& entry) { return entry.second == (last.dueKeys.count(entry.first) > 0); });
    if (!touched.empty())
        for (const auto& [key, entry] : last.settled)
            if (std::any_of(entry.first.begin(), entry.first.end(), [&](const CalendarEvent& event) {
                    // Such an expiry appears or vanishes with the due event although its own group
                    // was not settled again.
                    return event.expiry && touched.count(event.occurrenceKey());
                }))
                last.stale.insert(key);
    // The next call compares with these states, so they are replaced once the differences have
    // been used.
    last.states = states;
    last.valid = true;
}

} // namespace

DerivationSources::DerivationSources(ImportStore& store)
    : resolver(store.entityNames().entityResolver()), paidOff(store.billPayments().paidOffStatementIDs()),
      rows(store.rows().libraryRows("")), manual(store.manualEvents().manualEvents()) {
    const std::set<std::int64_t> billDocs = store.cards().billDocumentIDs();
    const std::set<std::string> holders = store.cards().accountHolders();
    // Filtering comes first because terms, events and payees are all derived from the remaining
    // rows. Hidden rows, duplicates and invoices issued by a holder give no events.
    std::erase_if(rows, [&](const LibraryRow& row) {
        return !row.showsCard() || row.duplicateOf ||
               (row.type == DocumentKind::invoice && row.issuer && holders.count(EntityName::key(*row.issuer)));
    });
    // The terms have to be known before the events are made, since cardOf needs them to give a
    // document without a due day one.
    terms = termsDueDays(rows, store.bookRecords().vendors(), resolver, billDocs, holders);
    for (const LibraryRow& row : rows)
        for (CalendarEvent& event :
             documentEvents(cardOf(row, terms), row.id, row.name, resolver.nameFor(row.issuer.value_or("")),
                            billDocs.count(row.id) > 0))
            documents.push_back(std::move(event));
    payees = CalendarModel::payees(rows, resolver);
}

namespace {

// A group's settled events as the derivation gives them: an expiry on a due day of its document
// gone, terms applied, and a paid-off statement's due events gone.
void place(std::vector<Placed>& out, const std::vector<CalendarEvent>& settled, std::size_t rank,
           const DerivationSources& sources, const std::map<EventKey, int>& dueKeys) {
    for (std::size_t i = 0; i < settled.size(); ++i) {
        const CalendarEvent& event = settled[i];
        // dueKeys counts due events before paid-off ones are left out, so an expiry stays hidden
        // behind a due event that is itself dropped here. deriveEvents gets the same result by
        // dropping expiries before it removes paid-off statements.
        if (event.expiry ? dueKeys.count(event.occurrenceKey()) > 0 : sources.paidOff.count(event.id) > 0) continue;
        // The index is the position in the whole settled group, including skipped events, so the
        // relative order is kept.
        out.push_back({event, {rank, i}});
        applyTerms(out.back().event, sources.terms);
    }
}

// The ordered list brought up to date: the stale groups' events, and the manual events when
// their states changed, taken out and merged in again as they are now.
const std::vector<CalendarEvent>& orderedEvents(const DerivationSources& sources, const EventStates& states,
                                                SettledEvents& last) {
    // One past the last group rank, which places manual events after documents among equals.
    const std::size_t manualRank = last.groups.size();
    std::vector<Placed> fresh;
    if (last.reorder) {
        last.dueKeys.clear();
        // The record of touched keys is not needed here, because every group is placed again
        // anyway.
        std::map<EventKey, bool> touched;
        for (const auto& [key, entry] : last.settled) countDueKeys(entry.first, 1, last.dueKeys, touched);
        last.stale.clear();
        for (const auto& [key, rank] : last.ranks) last.stale.insert(key);
        last.ordered.clear();
        last.places.clear();
        last.manualStale = true;
    }
    for (const std::string& key : last.stale)
        place(fresh, last.settled.at(key).first, last.ranks.at(key), sources, last.dueKeys);
    if (last.manualStale)
        for (const ManualEvent& event : sources.manual)
            for (CalendarEvent& occurrence : occurrences(manualEvent(event), states, std::nullopt))
                fresh.push_back({std::move(occurrence), {manualRank, fresh.size()}});
    // Sorted by reference: moving whole events about costs more than comparing them.
    std::vector<Placed*> sorted;
    sorted.reserve(fresh.size());
    for (Placed& placed : fresh) sorted.push_back(&placed);
    std::sort(sorted.begin(), sorted.end(), [](const Placed* a, const Placed* b) { return placedBefore(*a, *b); });
    // A flag per group rank and one for the manual events tells which kept entries are outdated.
    std::vector<bool> replaced(manualRank + 1, false);
    for (const std::string& key : last.stale) replaced[last.ranks.at(key)] = true;
    replaced[manualRank] = last.manualStale;
    std::vector<CalendarEvent> events;
    std::vector<Place> places;
    events.reserve(last.ordered.size() + fresh.size());
    places.reserve(last.ordered.size() + fresh.size());
    auto next = sorted.begin();
    const auto take = [&](CalendarEvent&& event, const Place& place) {
        events.push_back(std::move(event));
        places.push_back(place);
    };
    // An ordinary merge of two sorted lists: outdated entries are skipped, and fresh ones go in
    // ahead of the first kept entry they precede. Kept places stay comparable because ranks change
    // only with a rebuild, which empties the kept list.
    for (std::size_t i = 0; i < last.ordered.size(); ++i) {
        if (replaced[last.places[i].group]) continue;
        for (; next != sorted.end() && placedBefore((*next)->event, (*next)->place, last.ordered[i], last.places[i]);
             ++next)
            take(std::move((*next)->event), (*next)->place);
        take(std::move(last.ordered[i]), last.places[i]);
    }
    for (; next != sorted.end(); ++next) take(std::move((*next)->event), (*next)->place);
    last.ordered = std::move(events);
    last.places = std::move(places);
    // The marks are cleared once the new list is in place, so the next call with unchanged states
    // finds nothing stale and keeps the list.
    last.stale.clear();
    last.manualStale = false;
    last.reorder = false;
    return last.ordered;
}

// The states read again until settling finds none to write back; without last, events gets the
// settled events.
const EventStates& settledStates(ImportStore& store, bool saving, const DerivationSources& sources, SettledEvents* last,
                                 std::vector<CalendarEvent>& events, EventStatesReading& reading) {
    // Writing a state can change the outcome. In the first pass a document paid through an earlier
    // repeat is consumed; once its completed state is stored, the next pass lists the document
    // itself and lets it take over the rule.
    for (;;) {
        const EventStates& states = store.dueEvents().eventStates(reading);
        EventStates writeBack;
        if (last)
            settleChanged(sources.documents, sources.payees, states, writeBack, *last);
        else
            events = applyStates(sources.documents, sources.payees, states, writeBack);
        // States already stored are not overwritten by derived ones.
        std::erase_if(writeBack, [&](const auto& entry) { return states.count(entry.first) > 0; });
        // Without saving, the first pass is final and the derived states are dropped.
        if (!saving || writeBack.empty()) return states;
        // Each pass stores only missing states, and a state is never settled again.
        for (const auto& [key, state] : writeBack) store.dueEvents().writeEventState(state, key);
    }
}

} // namespace

std::vector<CalendarEvent> deriveEvents(ImportStore& store, bool saving) {
    return deriveEvents(store, saving, DerivationSources(store));
}

std::vector<CalendarEvent> deriveEvents(ImportStore& store, bool saving, const DerivationSources& sources) {
    std::vector<CalendarEvent> events;
    EventStatesReading reading;
    const EventStates& states = settledStates(store, saving, sources, nullptr, events, reading);
    // Terms come after settling, which works with the document dates, and before sorting, because
    // they change the day.
    for (CalendarEvent& event : events) applyTerms(event, sources.terms);
    // A paid-off statement loses its due events, repeats included, but keeps its expiries.
    std::erase_if(events, [&](const CalendarEvent& e) { return !e.expiry && sources.paidOff.count(e.id); });
    // Manual events are expanded by the same rules but skip merging, grouping and terms.
    for (const ManualEvent& event : sources.manual)
        for (CalendarEvent& occurrence : occurrences(manualEvent(event), states, std::nullopt))
            events.push_back(std::move(occurrence));
    std::stable_sort(events.begin(), events.end(), [](const CalendarEvent& a, const CalendarEvent& b) {
        // The same default priority as in placedBefore; the two orders have to be changed
        // together.
        const std::int64_t pa = a.priority.value_or(5), pb = b.priority.value_or(5);
        return std::tie(a.dueDate, pa, a.title) < std::tie(b.dueDate, pb, b.title);
    });
    return events;
}

std::vector<CalendarEvent> deriveEvents(ImportStore& store, bool saving, const DerivationSources& sources,
                                        SettledEvents& last) {
    // Returns a copy, so the caller's list is unaffected by later derivations, unlike the
    // reference that deriveKeptEvents gives into last.
    return deriveKeptEvents(store, saving, sources, last);
}

const std::vector<CalendarEvent>& deriveKeptEvents(ImportStore& store, bool saving, const DerivationSources& sources,
                                                   SettledEvents& last) {
    EventStatesReading reading;
    return deriveKeptEvents(store, saving, sources, last, reading);
}

const std::vector<CalendarEvent>& deriveKeptEvents(ImportStore& store, bool saving, const DerivationSources& sources,
                                                   SettledEvents& last, EventStatesReading& states) {
    std::vector<CalendarEvent> unused;
    // Settling is an argument of the call, so it has finished marking stale groups in last before
    // orderedEvents reads the marks. The spare vector stays empty because last is given.
    return orderedEvents(sources, settledStates(store, saving, sources, &last, unused, states), last);
}

} // namespace qor::CalendarModel
