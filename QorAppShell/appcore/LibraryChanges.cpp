#include "appcore/LibraryChanges.h"

#include "appcore/AppTasks.h"

#include <store/ImportStore.h>

namespace qor {

LibraryChanges& LibraryChanges::shared() {
    static auto* changes = new LibraryChanges;
    return *changes;
}

void LibraryChanges::follow(const ImportStore& store) {
    // Two windows over one library each follow it: the feed is heard until the last one stops.
    followers = followed == &store ? followers + 1 : 1;
    subscription.reset();
    // A lane turn still out for the library heard before is not waited for.
    AppTasks::shared().drop(this);
    catchingUp = false;
    followed = &store;
    // The feed wakes us on the committing thread only when our pending kinds were empty: one queued
    // delivery per burst, which takes whatever the burst left by the time it runs.
    subscription = store.changes().subscribe(
        [this] { QMetaObject::invokeMethod(this, &LibraryChanges::deliver, Qt::QueuedConnection); });
}

void LibraryChanges::stopFollowing(const ImportStore& store) {
    if (followed != &store || --followers > 0) return;
    subscription.reset();
    followed = nullptr;
}

void LibraryChanges::onChange(QObject* receiver, StoreChanges kinds, std::function<void()> load) {
    connect(&shared(), &LibraryChanges::changed, receiver, [kinds, load = std::move(load)](StoreChanges changed) {
        if (changed.touches(kinds)) load();
    });
}

void LibraryChanges::deliver() {
    if (!subscription || catchingUp) return;
    // The feed wakes us again only after the take below, so one lane turn is ever outstanding.
    // Whatever it comes to (a closed library, a full queue), the change is passed on.
    catchingUp = true;
    AppTasks::shared().library(
        this, [](ImportStore&) {}, [this](const Outcome<Done>&) { pass(); });
}

void LibraryChanges::pass() {
    catchingUp = false;
    if (!subscription) return;
    ChangedDocuments documents;
    const StoreChanges kinds = subscription->take(documents);
    if (!kinds.empty()) emit changed(kinds, documents);
}

} // namespace qor

#include "moc_LibraryChanges.cpp"
