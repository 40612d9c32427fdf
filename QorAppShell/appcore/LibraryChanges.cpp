#include "appcore/LibraryChanges.h"

#include <store/ImportStore.h>

namespace qor {

LibraryChanges& LibraryChanges::shared() {
    static auto* changes = new LibraryChanges;
    return *changes;
}

void LibraryChanges::follow(const ImportStore& store) {
    subscription.reset();
    followed = &store;
    // The feed wakes us on the committing thread only when our pending kinds were empty: one queued
    // delivery per burst, which takes whatever the burst left by the time it runs.
    subscription = store.changes().subscribe(
        [this] { QMetaObject::invokeMethod(this, &LibraryChanges::deliver, Qt::QueuedConnection); });
}

void LibraryChanges::stopFollowing(const ImportStore& store) {
    if (followed != &store) return;
    subscription.reset();
    followed = nullptr;
}

void LibraryChanges::onChange(QObject* receiver, StoreChanges kinds, std::function<void()> load) {
    connect(&shared(), &LibraryChanges::changed, receiver, [kinds, load = std::move(load)](StoreChanges changed) {
        if (changed.touches(kinds)) load();
    });
}

void LibraryChanges::deliver() {
    if (!subscription) return;
    const StoreChanges kinds = subscription->take();
    if (!kinds.empty()) emit changed(kinds);
}

} // namespace qor
