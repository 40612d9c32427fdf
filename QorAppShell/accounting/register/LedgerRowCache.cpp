#include "accounting/register/LedgerRowCache.h"

#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/FreedMemory.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"

#include <ledger/LedgerRows.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace qor {
namespace {

// The full records of a read are let go as soon as they are packed, in the order of the pages' locale.
LedgerRowCache::Rows packedRows(ImportStore& store, std::stop_token stop, LedgerLoadProgress* progress) {
    return std::make_shared<const PackedTransactions>(LedgerRows::load(store, std::move(stop), progress),
                                                      pagesLocale());
}

} // namespace

struct LedgerRowCache::Read {
    QObject* task = nullptr; // owns the lane's answer: deleting it drops the answer
    std::stop_source stop;
    std::shared_ptr<std::atomic<bool>> begun = std::make_shared<std::atomic<bool>>(false);
    // Begun before a ledger change: its rows go to those waiting for them, and are not kept.
    bool stale = false;
    std::vector<Waiter> waiting;
    // Written on the lane, read on the GUI thread once the answer is there.
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<const ImportStore*> from = std::make_shared<const ImportStore*>(nullptr);
    std::shared_ptr<LedgerLoadProgress> progress = std::make_shared<LedgerLoadProgress>();
};

// The rows and the pages' work on them only read: they go beside the library's writes, not behind them.
LedgerRowCache::Runner LedgerRowCache::taskRunner() {
    return [](QObject* owner, std::function<void(ImportStore&)> work, std::function<void(std::exception_ptr)> then) {
        AppTasks::shared().libraryRead(
            owner, std::move(work), [then = std::move(then)](const Outcome<Done>& outcome) { then(outcome.error()); });
    };
}

LedgerRowCache& LedgerRowCache::shared() {
    static auto* cache = new LedgerRowCache;
    return *cache;
}

// Connected before any page's reload, which onChange connects after it, so a page reloading on a
// change never takes the rows read before it.
LedgerRowCache::LedgerRowCache(Runner runner, QObject* parent) : QObject(parent), run(std::move(runner)) {
    connect(&LibraryChanges::shared(), &LibraryChanges::changed, this, [this](StoreChanges kinds) {
        if (kinds.touches(ledgerChanges)) changed();
    });
    connect(&AppTasks::shared(), &AppTasks::libraryClosed, this, &LedgerRowCache::changed);
}

LedgerRowCache::~LedgerRowCache() {
    if (reading) reading->stop.request_stop();
}

void LedgerRowCache::onChange(QObject* receiver, std::function<void()> load) {
    LibraryChanges::onChange(receiver, ledgerChanges, std::move(load));
}

void LedgerRowCache::changed() {
    held.reset();
    heldFrom = nullptr;
    if (reading && reading->begun->load()) reading->stale = true;
}

void LedgerRowCache::read(QObject* owner, std::function<void(ImportStore&, const Rows&)> work,
                          std::function<void(std::exception_ptr)> then) {
    drop(owner);
    Waiter waiter{owner, owner, std::move(work), std::move(then)};
    if (Rows rows = held.lock()) return hand(std::move(waiter), rows, heldFrom);
    if (!reading || reading->stale) begin();
    connect(owner, &QObject::destroyed, this, &LedgerRowCache::ownerGone, Qt::UniqueConnection);
    reading->waiting.push_back(std::move(waiter));
}

void LedgerRowCache::begin() {
    auto next = std::make_shared<Read>();
    if (reading) {
        reading->stop.request_stop();
        delete reading->task;
        next->waiting = std::move(reading->waiting);
    }
    reading = next;
    next->task = new QObject(this);
    ++started;
    run(
        next->task,
        [begun = next->begun, stop = next->stop.get_token(), rows = next->rows, from = next->from,
         progress = next->progress](ImportStore& store) {
            begun->store(true);
            *from = &store;
            *rows = packedRows(store, stop, progress.get());
        },
        [this, next](std::exception_ptr error) { finish(next, std::move(error)); });
}

std::optional<LedgerRowCache::Progress> LedgerRowCache::progress() const {
    if (!reading || !reading->begun->load()) return std::nullopt;
    return Progress{reading->progress->made.load(), reading->progress->total.load()};
}

void LedgerRowCache::finish(const std::shared_ptr<Read>& done, std::exception_ptr error) {
    if (reading == done) reading.reset();
    delete std::exchange(done->task, nullptr);
    Rows rows = std::exchange(*done->rows, nullptr);
    if (!error && !done->stale) {
        held = rows;
        heldFrom = *done->from;
    }
    for (Waiter& waiter : std::exchange(done->waiting, {})) {
        if (!waiter.owner) continue;
        if (error)
            waiter.then(error);
        else
            hand(std::move(waiter), rows, *done->from);
    }
    releaseOffWindow(std::move(rows));
    // The rows read whole before they were packed are gone now.
    handBackFreedMemorySoon();
}

// Rows of another library than the one open when the work runs are read again there: after a
// library was closed and another opened, a page may ask before the closing has been heard.
void LedgerRowCache::hand(Waiter waiter, const Rows& rows, const ImportStore* from) {
    if (!waiter.owner) return;
    run(
        waiter.owner,
        [work = std::move(waiter.work), rows, from](ImportStore& store) {
            if (&store == from) return work(store, rows);
            work(store, packedRows(store, {}, nullptr));
        },
        std::move(waiter.then));
}

void LedgerRowCache::drop(QObject* owner) {
    if (!reading) return;
    auto& waiting = reading->waiting;
    waiting.erase(
        std::remove_if(waiting.begin(), waiting.end(), [owner](const Waiter& w) { return w.key == owner || !w.owner; }),
        waiting.end());
}

void LedgerRowCache::ownerGone(QObject* owner) {
    drop(owner);
    if (!reading || !reading->waiting.empty()) return;
    reading->stop.request_stop();
    delete reading->task;
    reading.reset();
}

} // namespace qor

#include "moc_LedgerRowCache.cpp"
