#pragma once

// The due-events family of the store: what was done about each bill or manual event, the hand
// marking of bills, moving a repeating series and the reminders of deleted to-dos.

#include "money/EventPaymentMatch.h"
#include "money/EventRecurrence.h"
#include "money/EventState.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace qor {

class CoverageStore;

// What a payment of a bill came to, for its custody event: the amount in minor units and the day.
struct PaidAmount {
    std::int64_t cents = 0;
    std::string day;
};

// The states as a run of several passes last saw them, with the mark of the library they stand
// for: while no commit but the run's own came since, they are not read again.
struct EventStatesReading {
    std::map<EventKey, EventState> states;
    std::optional<WriteMark> mark;
    std::uint64_t reads = 0; // from the file, so that what was built on one reading knows it
};

class DueEventStore {
public:
    DueEventStore(StoreCore& core, CoverageStore& coverage);
    DueEventStore(const DueEventStore&) = delete;
    DueEventStore& operator=(const DueEventStore&) = delete;

    // Due-event states, read together from both tables; a plain write is one statement.
    std::map<EventKey, EventState> eventStates();
    // The states read again only when the library changed since reading's mark.
    const std::map<EventKey, EventState>& eventStates(EventStatesReading& reading);
    // What a write on the table of the key's state returns to read the state it left.
    static std::string returningState(std::int64_t id);
    static std::pair<EventKey, EventState> stateOf(const SQLRow& returned);
    void writeEventState(const EventState& state, const EventKey& key);
    // With a custody type, a document event's write and its custody event commit together; the
    // event records the due day, and what was paid when one is given.
    void saveEventState(const EventState& state, const EventKey& key, const std::optional<std::string>& custodyType,
                        const std::optional<PaidAmount>& paid = std::nullopt);
    // A bill's event marked paid or unpaid by hand, with "bill_marked_paid" or "bill_marked_unpaid";
    // marked paid, the event records what was paid when one is given.
    void markBillPaid(bool paid, std::int64_t documentID, const std::string& dueDate,
                      const std::optional<PaidAmount>& amount = std::nullopt);
    void writeBillMark(std::int64_t documentID, const std::string& dueDate, bool paid,
                       const std::optional<EventPayment>& payment,
                       const std::optional<PaidAmount>& amount = std::nullopt);
    // The rule holder's new day and the later states of its series, in one transaction.
    void rescheduleSeries(const EventKey& holder, const std::optional<std::string>& newDay,
                          const EventRecurrence& recurrence, const std::string& anchor);
    static void deleteTodoReminders(std::int64_t todoID, const SQLConnection& connection);

private:
    StoreCore& core_;
    CoverageStore& coverage_;
};

} // namespace qor
