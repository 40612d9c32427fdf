#include "ledger/SharedLedgerRows.h"

#include "store/ImportStore.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

namespace qor {
namespace {

// A read under way, whose rows or error its waiters take.
struct Flight {
    bool done = false;
    std::shared_ptr<const LedgerRows> rows;
    std::exception_ptr error;
};

struct Shared {
    std::weak_ptr<ImportStore> store;
    // Gathers what commits changed; anything taken from it means the rows read before are old.
    std::unique_ptr<StoreChangeFeed::Subscription> changes;
    std::uint64_t generation = 0;
    std::weak_ptr<const LedgerRows> rows; // read at generation
    std::shared_ptr<Flight> flight;       // reading at generation
};

std::mutex lock;
std::condition_variable_any finished;
std::vector<Shared> stores; // under lock

// The store's entry, also letting go of the entries of stores that are gone; none when the store
// wasn't given to shareLedgerRows. A store that is alive is held through its entry's pointer, so
// the address of one that is gone never matches.
Shared* sharedOf(const ImportStore& store) {
    std::erase_if(stores, [](const Shared& s) { return s.store.expired(); });
    const auto found =
        std::find_if(stores.begin(), stores.end(), [&](const Shared& s) { return s.store.lock().get() == &store; });
    return found == stores.end() ? nullptr : &*found;
}

std::shared_ptr<const LedgerRows> readAlone(ImportStore& store, const std::stop_token& stop) {
    return std::make_shared<const LedgerRows>(LedgerRows::load(store, stop));
}

} // namespace

void shareLedgerRows(const std::shared_ptr<ImportStore>& store) {
    std::lock_guard guard(lock);
    if (sharedOf(*store)) return;
    stores.push_back({store, store->changes().subscribe({}), 0, {}, {}});
}

std::shared_ptr<const LedgerRows> sharedLedgerRows(ImportStore& store, std::stop_token stop) {
    std::unique_lock held(lock);
    for (;;) {
        Shared* shared = sharedOf(store);
        if (!shared) {
            held.unlock();
            return readAlone(store, stop);
        }
        if (!shared->changes->take().empty()) {
            ++shared->generation;
            shared->rows.reset();
            shared->flight.reset();
        }
        if (auto rows = shared->rows.lock()) return rows;
        if (const std::shared_ptr<Flight> flight = shared->flight) {
            if (!finished.wait(held, stop, [&] { return flight->done; })) throw LedgerLoadCancelled();
            if (flight->rows) return flight->rows;
            try {
                std::rethrow_exception(flight->error);
            } catch (const LedgerLoadCancelled&) {
                // Its reader was stopped, not this caller: read again.
                continue;
            }
        }
        const std::uint64_t generation = shared->generation;
        const auto flight = std::make_shared<Flight>();
        shared->flight = flight;
        held.unlock();
        try {
            flight->rows = readAlone(store, stop);
        } catch (...) {
            flight->error = std::current_exception();
        }
        held.lock();
        flight->done = true;
        // The entry may have moved while unlocked, or a commit have made a newer read start.
        shared = sharedOf(store);
        if (shared && shared->flight == flight) {
            shared->flight.reset();
            if (shared->generation == generation && flight->rows) shared->rows = flight->rows;
        }
        finished.notify_all();
        if (flight->error) std::rethrow_exception(flight->error);
        return flight->rows;
    }
}

std::shared_ptr<const std::vector<LedgerTransaction>> sharedUncoveredTransactions(ImportStore& store,
                                                                                  std::stop_token stop) {
    std::shared_ptr<const LedgerRows> rows = sharedLedgerRows(store, std::move(stop));
    const std::vector<LedgerTransaction>* uncovered = &rows->uncovered;
    return {std::move(rows), uncovered};
}

} // namespace qor
