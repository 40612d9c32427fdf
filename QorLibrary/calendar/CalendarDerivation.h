#pragma once

// The calendar's events derived from what the library stores: each document's due, expiry and
// start days, the one bill read from several documents kept once, the stored states applied,
// repeats expanded and a repeating bill's rule handed to its payee's next real bill.

#include "base/DocumentKind.h"
#include "calendar/CalendarEvent.h"
#include "people/EntityName.h"
#include "records/ManualEvent.h"
#include "store/documents/LibraryRow.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

class ImportStore;
struct EventStatesReading;

namespace CalendarModel {

using EventStates = std::map<EventKey, EventState>;

// What a derivation reads from the store besides the states. Marking bills paid changes only the
// states, so one reading serves every pass of a fetch.
struct DerivationSources {
    explicit DerivationSources(ImportStore& store);

    EntityResolver resolver;
    std::set<std::int64_t> paidOff;
    std::vector<LibraryRow> rows; // those that show a card, less duplicates and invoices the person issued
    std::map<std::int64_t, std::string> terms;
    std::vector<CalendarEvent> documents;
    std::map<std::int64_t, CalendarEvent::Payee> payees;
    std::vector<ManualEvent> manual;
};

// What a derivation settled, for the next one over the same sources: only the groups holding a
// document whose states changed are settled again, and all of them when a state that appeared or
// went on a bill's own day changed which copy of a bill read twice is kept.
struct SettledEvents {
    bool valid = false;
    EventStates states;
    std::set<EventKey> merging;                               // the bills' own keys that had a state
    std::vector<std::int64_t> mergedIDs;                      // the events duplicates were merged to
    std::map<std::string, std::vector<CalendarEvent>> groups; // in their order, by group key
    std::map<std::string, std::pair<std::vector<CalendarEvent>, EventStates>> settled; // with its writeBack
    std::map<std::int64_t, std::set<std::string>> groupsOf;                            // by document

    // The derivation's result in its order, each event with its group's rank (the manual events
    // rank last) and its place in what the group settled, so that a group settled again replaces
    // only its own events in it.
    struct Place {
        std::size_t group = 0;
        std::size_t index = 0;
    };
    std::vector<CalendarEvent> ordered;
    std::vector<Place> places; // of each ordered event
    std::map<std::string, std::size_t> ranks;
    std::map<EventKey, int> dueKeys; // how many due occurrences each key has over all groups
    std::set<std::string> stale;     // groups settled again since ordered was made
    bool manualStale = true;
    bool reorder = true;
};

// Rebuilt from the store on every call. With saving, the states that settling found (a real
// bill paid by its completed repeat) are written and the events derived again.
std::vector<CalendarEvent> deriveEvents(ImportStore& store, bool saving);
// The same over sources already read; only the states are read again.
std::vector<CalendarEvent> deriveEvents(ImportStore& store, bool saving, const DerivationSources& sources);
// The same, settling again only what the states changed since last and merging it into the order
// last kept.
std::vector<CalendarEvent> deriveEvents(ImportStore& store, bool saving, const DerivationSources& sources,
                                        SettledEvents& last);
// The same without a copy: the list last keeps, good until last changes.
const std::vector<CalendarEvent>& deriveKeptEvents(ImportStore& store, bool saving, const DerivationSources& sources,
                                                   SettledEvents& last);
// The same with the states read through states, again only when the library changed since.
const std::vector<CalendarEvent>& deriveKeptEvents(ImportStore& store, bool saving, const DerivationSources& sources,
                                                   SettledEvents& last, EventStatesReading& states);

// The card types whose documents never make calendar events; the info pane offers no due or
// expiry row for them either.
const DocumentKinds& typesWithoutEvents();
// The events of one document's card, with the issuer's resolved name and whether it is a bill.
std::vector<CalendarEvent> documentEvents(const DocumentCard& card, std::int64_t id, const std::string& name,
                                          const std::string& resolvedName, bool bill);

// By document; a later row of an id replaces an earlier one.
std::map<std::int64_t, CalendarEvent::Payee> payees(const std::vector<LibraryRow>& rows,
                                                    const EntityResolver& resolver);
std::string payeeKey(const CalendarEvent& event, const std::map<std::int64_t, CalendarEvent::Payee>& payees);

// Expiry events and events without an amount first, then one of each bill read twice: the copy
// with a stored state, else the later document date, else the larger id.
std::vector<CalendarEvent> mergeDuplicateBills(const std::vector<CalendarEvent>& events,
                                               const std::map<std::int64_t, CalendarEvent::Payee>& payees,
                                               const EventStates& states);

// Document events merged, grouped by payee, kind and date kind, and settled group by group.
std::vector<CalendarEvent> applyStates(const std::vector<CalendarEvent>& events,
                                       const std::map<std::int64_t, CalendarEvent::Payee>& payees,
                                       const EventStates& states, EventStates& writeBack);

// The states with a completed state under every earlier statement of the series that has none,
// when its newest event is a statement's due day; nothing is stored.
EventStates supersedeOlderStatements(const std::vector<CalendarEvent>& series, const EventStates& states);

// One group in its order: repeats expanded, a rule handed to the payee's real bill near the day
// it predicted, and a real bill that a completed repeat already paid put into writeBack.
std::vector<CalendarEvent> settleGroup(const std::vector<CalendarEvent>& group, const EventStates& states,
                                       EventStates& writeBack);

// One event's occurrences in day order: the first, and the next ones while they are closed or
// a state is stored for the next day.
std::vector<CalendarEvent> occurrences(const CalendarEvent& event, const EventStates& states,
                                       const std::optional<CalendarEvent::Carry>& carry);

} // namespace CalendarModel

} // namespace qor
