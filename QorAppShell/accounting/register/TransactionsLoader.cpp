/*
 * Reads the register's rows and the facts around them through a runner and puts them in place as
 * whole snapshots that are not changed afterwards. A load goes through the row cache to
 * finishLoad, a refresh through its store change to recategorizeLoaded, and both end in replace,
 * which steps the counter. Each remembers the counter from before its read; if it differs on
 * return, other rows came in meanwhile and another round is needed. Every run has an owner object,
 * and deleting it drops the answer still to come.
 */
#include "accounting/register/TransactionsLoader.h"

#include "appcore/AppTasks.h"
#include "appcore/LedgerText.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>

namespace qor {
namespace {

// The type of a held exception can be tested only by throwing it again. The pointer must not be
// null.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const LedgerLoadCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Filled by the work and emptied by finishLoad; both callbacks share it. The loader's own members
// stay untouched until the whole read has succeeded.
struct TransactionsLoader::Read {
    std::shared_ptr<const Rows> rows;
    std::vector<TransactionCategory> categories;
    std::vector<JoinSuggestion> joins;
    std::set<std::string> posted;
    bool booked = false;
};

TransactionsLoader::Runner TransactionsLoader::taskRunner() {
    return [](QObject* owner, std::function<void(ImportStore&)> work, std::function<void(std::exception_ptr)> then) {
        AppTasks::shared().library(owner, std::move(work),
                                   [then = std::move(then)](const Outcome<Done>& outcome) { then(outcome.error()); });
    };
}

TransactionsLoader::TransactionsLoader(QObject* parent)
    : QObject(parent), run(taskRunner()), cache(&LedgerRowCache::shared()), current(std::make_shared<const Rows>()) {}

// The runner is copied into run before it is moved into the cache, and cache points at ownCache
// once that exists. Both rely on the order in which the members are declared.
TransactionsLoader::TransactionsLoader(Runner runner, QObject* parent)
    : QObject(parent), run(runner), ownCache(std::make_unique<LedgerRowCache>(std::move(runner))),
      cache(ownCache.get()), current(std::make_shared<const Rows>()) {}

TransactionsLoader::~TransactionsLoader() {
    if (stopLoad) stopLoad->request_stop();
    releaseOffWindow(std::move(current));
}

QString TransactionsLoader::failureMessage(const std::exception_ptr& error) { return qor::userMessage(error); }

const TransactionsLoader::Rows& TransactionsLoader::rows() const { return *current; }

std::shared_ptr<const TransactionsLoader::Rows> TransactionsLoader::recategorized(const Rows& rows,
                                                                                  ImportStore& store) {
    // Packs a new set from the old rows, so whoever still holds the old snapshot sees no change.
    return std::make_shared<const Rows>(withCategories(rows.transactions(), store, true), pagesLocale());
}

// The newer load asks the cache before the older one's request is dropped, so that it joins a read
// of the rows still under way rather than begin another.
void TransactionsLoader::load() {
    if (stopLoad) stopLoad->request_stop();
    QPointer<QObject> older = loading;
    stopLoad = std::make_shared<std::stop_source>();
    auto* owner = new QObject(this);
    loading = owner;
    auto read = std::make_shared<Read>();
    cache->read(
        owner,
        [read, stop = stopLoad->get_token()](ImportStore& store, const LedgerRowCache::Rows& all) {
            // Checked before the store reads and again after them, so a load stopped in between
            // ends as cancelled and does not deliver.
            if (stop.stop_requested()) throw LedgerLoadCancelled();
            const std::vector<JournalEntry> entries = store.journal().journalEntries();
            read->categories = store.categories().transactionCategories();
            read->joins = store.chart().joinSuggestions();
            read->posted = all->postedIDs(entries);
            read->booked = !entries.empty();
            if (stop.stop_requested()) throw LedgerLoadCancelled();
            // Shares the cache's snapshot; the rows are not copied.
            read->rows = all;
        },
        [this, token = counter, read](std::exception_ptr error) { finishLoad(token, read, std::move(error)); });
    delete older.data();
}

void TransactionsLoader::finishLoad(std::uint64_t token, const std::shared_ptr<Read>& read, std::exception_ptr error) {
    if (error) {
        delete loading.data();
        // A cancelled load ends silently and leaves the phase as it is.
        if (isCancellation(error)) return;
        // The rows already in place stay. Until a load succeeds, a refresh runs its change but
        // does not re-categorise.
        state = Phase::failed;
        failureText = failureMessage(error);
        emit failed(failureText);
        return;
    }
    // If the load began at 4 and a refresh stepped the counter to 5, the read rows are categorised
    // again and checked against 5. The owner is kept for this round, so a newer load can still
    // drop it.
    if (token != counter) {
        // A refresh replaced the rows while this load read: its categories go onto what was read.
        run(
            loading, [read](ImportStore& store) { read->rows = recategorized(*read->rows, store); },
            [this, token = counter, read](std::exception_ptr e) { finishLoad(token, read, std::move(e)); });
        return;
    }
    delete loading.data();
    // The lists and the phase are set before replace, whose signal lets listeners read them
    // together with the new rows.
    categoryList = std::move(read->categories);
    joinList = std::move(read->joins);
    postedIDs = std::move(read->posted);
    hasEntries = read->booked;
    state = Phase::loaded;
    replace(std::move(read->rows));
    emit loaded();
}

void TransactionsLoader::refresh(Change change, std::function<void()> done) {
    auto* owner = new QObject(this);
    run(owner, std::move(change), [this, owner, done = std::move(done)](std::exception_ptr error) {
        // A failed change sends refreshFailed and then refreshed, so a listener waiting for the
        // end alone is still told.
        if (error) {
            owner->deleteLater();
            emit refreshFailed(failureMessage(error));
            emit refreshed();
            return;
        }
        if (done) done();
        recategorizeLoaded(owner);
    });
}

void TransactionsLoader::recategorizeLoaded(QObject* owner) {
    // With no loaded rows there is nothing to re-categorise, so the refresh ends here.
    if (state != Phase::loaded) {
        owner->deleteLater();
        emit refreshed();
        return;
    }
    auto out = std::make_shared<std::shared_ptr<const Rows>>();
    run(
        owner, [out, rows = current](ImportStore& store) { *out = recategorized(*rows, store); },
        [this, owner, out, token = counter](std::exception_ptr error) {
            if (error) {
                owner->deleteLater();
                emit refreshFailed(failureMessage(error));
                emit refreshed();
                return;
            }
            // The rows were replaced during the work, so the result is dropped and the round
            // starts over from the newer ones, under the same owner.
            if (token != counter) return recategorizeLoaded(owner);
            owner->deleteLater();
            replace(std::move(*out));
            emit refreshed();
        });
}

void TransactionsLoader::replace(std::shared_ptr<const Rows> rows) {
    // The new rows and the stepped counter are both in place before the signal, so a listener that
    // asks for the version gets the one belonging to these rows.
    std::shared_ptr<const Rows> old = std::exchange(current, std::move(rows));
    ++counter;
    emit rowsChanged();
    // The old rows may still be read by a page's work: the compute pool lets them go, unless its queue
    // is full.
    releaseOffWindow(std::move(old));
}

} // namespace qor

#include "moc_TransactionsLoader.cpp"
