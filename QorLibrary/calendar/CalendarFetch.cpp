#include "calendar/CalendarFetch.h"

#include "base/Money.h"
#include "money/BillCards.h"
#include "calendar/CalendarBills.h"
#include "calendar/CalendarDerivation.h"
#include "store/ImportStore.h"
#include "store/cards/CardStore.h"
#include "store/money/BillPaymentStore.h"

#include <algorithm>
#include <mutex>
#include <optional>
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

// What an event's candidate is made of; the names come from the title and the resolver, which
// stays the same while the sources do.
using OfferKey = std::tuple<EventKey, std::string, std::string, std::optional<Cents>, std::string, bool>;

// The names the resolver groups with each printed name, looked up once per name.
using ResolvedNames = std::map<std::string, std::vector<std::string>, std::less<>>;

// The candidates of the payable events not offered before. A pass only takes lines, so an event
// that found no line in one pass finds none in the next.
std::vector<EventCandidate> freshCandidates(const std::vector<CalendarEvent>& events, const EntityResolver& resolver,
                                            const std::set<std::int64_t>& bills,
                                            std::set<OfferKey, std::less<>>& offered, ResolvedNames& resolved) {
    std::vector<EventCandidate> candidates;
    for (const CalendarEvent& event : events) {
        if (!payable(event)) continue;
        const bool bill = ownBill(event, bills);
        const EventKey key = event.occurrenceKey();
        const auto seen = std::tie(key, event.title, event.printedName, event.cents, event.dueDate, bill);
        if (offered.find(seen) != offered.end()) continue;
        offered.emplace(seen);
        candidates.emplace_back(
            key, event.printedName.empty() ? event.title : event.printedName,
            [&] {
                auto found = resolved.find(event.printedName);
                if (found == resolved.end())
                    found = resolved.emplace(event.printedName, resolver.namesFor(event.printedName)).first;
                std::vector<std::string> names{event.title};
                names.insert(names.end(), found->second.begin(), found->second.end());
                return names;
            }(),
            event.cents, event.dueDate, bill, false);
    }
    return candidates;
}

} // namespace

std::vector<CalendarEvent> fetchEvents(ImportStore& store) {
    std::vector<CalendarEvent> events;
    std::set<std::int64_t> bills;
    // The passes' own marks change only the states; a commit that changes what the derivation and
    // the matching read besides has them read again.
    const auto changes = store.changes().subscribe(nullptr);
    constexpr StoreChanges read =
        StoreChange::documents | StoreChange::pages | StoreChange::cards | StoreChange::books | StoreChange::records;
    std::optional<DerivationSources> sources;
    std::optional<BillPaymentReadings> readings;
    SettledEvents settled;
    {
        // Two fetches at once would each take the other's fresh marks for their own.
        const std::lock_guard<std::mutex> held(matchingLock());
        sources.emplace(store);
        readings = store.billPayments().billPaymentReadings();
        // The passes read the list the settling keeps; only the last one is copied.
        const std::vector<CalendarEvent>* derived = &deriveKeptEvents(store, true, *sources, settled, readings->states);
        for (const LibraryRow& row : billRows(store, sources->rows)) bills.insert(row.id);
        std::set<OfferKey, std::less<>> offered;
        ResolvedNames resolved;
        // The store records each bill a line pays with its "bill_paid_by_line" event in the
        // same transaction as the mark, so a pass only needs to derive again.
        for (int pass = 0; pass < maxMatchingPasses; ++pass) {
            const std::vector<EventCandidate> fresh =
                freshCandidates(*derived, sources->resolver, bills, offered, resolved);
            if ((pass > 0 && fresh.empty()) || store.billPayments().matchBillPayments(fresh, *readings) == 0) break;
            if (changes->take().touches(read)) {
                sources.emplace(store);
                readings = store.billPayments().billPaymentReadings();
                settled = {};
                bills.clear();
                for (const LibraryRow& row : billRows(store, sources->rows)) bills.insert(row.id);
                // New lines may pay what found none before.
                offered.clear();
                resolved.clear();
            }
            derived = &deriveKeptEvents(store, true, *sources, settled, readings->states);
        }
        events = *derived;
    }
    if (changes->take().touches(read)) readings = store.billPayments().billPaymentReadings();
    const auto owed = [&](const CalendarEvent& event) {
        return ownBill(event, bills) && payable(event) && event.cents;
    };
    std::set<std::int64_t> open;
    for (const CalendarEvent& event : events)
        if (owed(event)) open.insert(event.id);
    // One reading of the coverage for all open bills, less those the passes read.
    const std::map<std::int64_t, std::vector<StatementMatch>> coverage =
        store.billPayments().bankLineCoverages(open, *readings);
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
