#pragma once

// The store's change feed on the GUI thread. While a library is followed, a burst of its commits
// reaches the pages as one `changed` with every kind the burst changed, however many commits it
// held; a page reloads on the kinds it shows. A change is passed on once the library lane has
// done the work queued before it: commits of a long job reach the pages once, after the job, not
// once per turn of the GUI thread with every page's reload piling up behind the job. GUI thread
// only.

#include <store/core/StoreChangeFeed.h>

#include <QObject>
#include <functional>
#include <memory>

namespace qor {

class ImportStore;

// What the accounting pages show: the documents' cards, the books and the money records.
inline constexpr StoreChanges ledgerChanges =
    StoreChange::documents | StoreChange::cards | StoreChange::books | StoreChange::money;

class LibraryChanges : public QObject {
    Q_OBJECT
public:
    static LibraryChanges& shared();

    // Hears store's commits from now on, in place of the library heard before.
    void follow(const ImportStore& store);
    // Hears no more of store, when it is the library heard and nothing else follows it.
    void stopFollowing(const ImportStore& store);
    // Runs load whenever commits changed one of kinds, for as long as receiver lives.
    static void onChange(QObject* receiver, StoreChanges kinds, std::function<void()> load);

signals:
    // With the documents whose rows the burst changed; a change told without them may have
    // changed any.
    void changed(qor::StoreChanges kinds, const qor::ChangedDocuments& documents = qor::ChangedDocuments::every());

private:
    void deliver();
    void pass();

    const ImportStore* followed = nullptr;
    int followers = 0; // follow calls for the library heard, less its stopFollowing calls
    std::unique_ptr<StoreChangeFeed::Subscription> subscription;
    bool catchingUp = false;
};

} // namespace qor
