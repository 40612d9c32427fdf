#pragma once

// The ledger's rows read once for every page that shows them. At a million rows one read holds
// the library lane for seconds, and after a change the register and the reports would each take
// their turn at it: here a page's request joins the read under way, or takes the rows another page
// still holds, as long as no ledger change has passed since they were read. The rows are handed out
// packed, so the pages share one small copy and the full records live only while the read packs
// them. Rows nobody holds are let go; a ledger change or a closed library makes the next request
// read them anew. GUI thread only.

#include <ledger/PackedTransactions.h>

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace qor {

class ImportStore;

class LedgerRowCache : public QObject {
    Q_OBJECT
public:
    using Rows = std::shared_ptr<const PackedTransactions>;
    // Runs work with the library's store off the GUI thread, then `then` on the GUI thread with the
    // work's error (none on success), unless owner has gone meanwhile.
    using Runner = std::function<void(QObject* owner, std::function<void(ImportStore&)> work,
                                      std::function<void(std::exception_ptr)> then)>;
    static Runner taskRunner();
    // The application's own, on the task layer's library lane.
    static LedgerRowCache& shared();

    explicit LedgerRowCache(Runner runner = taskRunner(), QObject* parent = nullptr);
    ~LedgerRowCache() override;

    // Runs work(store, rows) on the library lane with rows read since the last ledger change, then
    // then with its error, unless owner has gone. A newer request of the same owner takes the place
    // of one still waiting for its rows; a read that no owner waits for any more stops.
    void read(QObject* owner, std::function<void(ImportStore&, const Rows&)> work,
              std::function<void(std::exception_ptr)> then);

    // Runs load after every ledger change, once the cache has let the rows read before it go.
    void onChange(QObject* receiver, std::function<void()> load);
    // A ledger write the caller has seen committed: the change feed tells the cache a lane turn
    // later, and a read asked for before then would be answered with rows held from before it.
    void written() { changed(); }

    // How far the read under way has come: rows made of the rows the library holds; none while no
    // read runs on the lane.
    struct Progress {
        std::size_t made = 0;
        std::size_t total = 0;
    };
    std::optional<Progress> progress() const;

    // For the tests: the reads of the rows begun so far, and whether rows a page was handed are
    // still held somewhere (freeing them runs on the compute pool).
    std::uint64_t reads() const { return started; }
    bool holds() const { return !held.expired(); }

private:
    struct Waiter {
        QObject* key = nullptr;
        QPointer<QObject> owner;
        std::function<void(ImportStore&, const Rows&)> work;
        std::function<void(std::exception_ptr)> then;
    };
    struct Read;

    void begin();
    void finish(const std::shared_ptr<Read>& done, std::exception_ptr error);
    void hand(Waiter waiter, const Rows& rows, const ImportStore* from);
    void drop(QObject* owner);
    void ownerGone(QObject* owner);
    void changed();

    Runner run;
    std::weak_ptr<const PackedTransactions> held;
    const ImportStore* heldFrom = nullptr; // only compared, never followed
    std::shared_ptr<Read> reading;
    std::uint64_t started = 0;
};

} // namespace qor
