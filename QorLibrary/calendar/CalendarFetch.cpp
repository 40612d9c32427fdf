#include "calendar/CalendarFetch.h"

#include "base/Money.h"
#include "money/BillCards.h"
#include "calendar/CalendarBills.h"
#include "calendar/CalendarDerivation.h"
#include "store/ImportStore.h"
#include "store/cards/CardStore.h"
#include "store/money/MoneyStore.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <tuple>

namespace qor::CalendarModel {

namespace {

std::mutex& matchingLock() {
    static std::mutex lock;
    return lock;
}

bool ownBill(const CalendarEvent& event, const std::set<std::int64_t>& bills) {
    return bills.count(event.id) && !event.expiry && event.occurrence == event.printed;
}

bool payable(const CalendarEvent& event) { return event.isOpen() && !(event.state && event.state->paidBy); }

std::vector<EventCandidate> candidatesOf(const std::vector<CalendarEvent>& events, const EntityResolver& resolver,
                                         const std::set<std::int64_t>& bills) {
    std::vector<EventCandidate> candidates;
    for (const CalendarEvent& event : events) {
        if (!payable(event)) continue;
        candidates.emplace_back(
            event.occurrenceKey(), event.printedName.empty() ? event.title : event.printedName,
            [&] {
                std::vector<std::string> names{event.title};
                for (std::string& name : resolver.namesFor(event.printedName)) names.push_back(std::move(name));
                return names;
            }(),
            event.cents, event.dueDate, ownBill(event, bills), false);
    }
    return candidates;
}

struct CandidateLess {
    bool operator()(const EventCandidate& a, const EventCandidate& b) const {
        return std::tie(a.key, a.title, a.names, a.cents, a.dueDate, a.bill, a.statement) <
               std::tie(b.key, b.title, b.names, b.cents, b.dueDate, b.bill, b.statement);
    }
};

} // namespace

std::vector<CalendarEvent> fetchEvents(ImportStore& store) {
    std::vector<CalendarEvent> events;
    std::set<std::int64_t> bills;
    {
        // Two fetches at once would each take the other's fresh marks for their own.
        const std::lock_guard<std::mutex> held(matchingLock());
        const DerivationSources sources(store);
        events = deriveEvents(store, true, sources);
        for (const LibraryRow& row : billRows(store, sources.rows)) bills.insert(row.id);
        // A pass only takes lines, so an event that found no line in one pass finds none in the
        // next: each pass offers only the events the last one had not.
        std::set<EventCandidate, CandidateLess> offered;
        // The store records each bill a line pays with its "bill_paid_by_line" event in the
        // same transaction as the mark, so a pass only needs to derive again.
        for (int pass = 0; pass < maxMatchingPasses; ++pass) {
            std::vector<EventCandidate> fresh;
            for (EventCandidate& candidate : candidatesOf(events, sources.resolver, bills))
                if (offered.insert(candidate).second) fresh.push_back(std::move(candidate));
            // The first pass runs even with nothing to offer: it also sets back bills whose line is gone.
            if ((pass > 0 && fresh.empty()) || store.money().matchBillPayments(fresh) == 0) break;
            events = deriveEvents(store, true, sources);
        }
    }
    const std::vector<CoveredLine> covered = store.money().coveredLines();
    const auto owed = [&](const CalendarEvent& event) {
        return ownBill(event, bills) && payable(event) && event.cents;
    };
    std::set<std::int64_t> open;
    for (const CalendarEvent& event : events)
        if (owed(event)) open.insert(event.id);
    // One reading of the coverage for all open bills.
    const std::map<std::int64_t, std::vector<StatementMatch>> coverage =
        store.database().withConnection([&](const SQLConnection& c) { return bankLineCoverages(c, open, covered); });
    for (CalendarEvent& event : events) {
        if (!owed(event)) continue;
        std::int64_t paid = event.state && event.state->recorded ? event.state->recorded->cents : 0;
        if (const auto lines = coverage.find(event.id); lines != coverage.end())
            for (const StatementMatch& match : lines->second)
                paid = Money::orElse(std::numeric_limits<std::int64_t>::max(),
                                     [&] { return Money::add(paid, match.cents); });
        *event.cents -= std::clamp<std::int64_t>(paid, 0, std::max<std::int64_t>(*event.cents, 0));
    }
    return events;
}

std::vector<CalendarEvent> dueEvents(ImportStore& store, CalendarClock::time_point now) {
    std::vector<CalendarEvent> events = fetchEvents(store);
    std::erase_if(events, [&](const CalendarEvent& event) { return !event.isDue(now); });
    return events;
}

} // namespace qor::CalendarModel
