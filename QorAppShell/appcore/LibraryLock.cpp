/*
 * Holds the library's state and keeps the task layer's store in step with it, closing the store on
 * the way to locked or set-up.
 */
#include "appcore/LibraryLock.h"

#include "appcore/AppTasks.h"

namespace qor {

LibraryLock& LibraryLock::shared() {
    static LibraryLock* lock = new LibraryLock;
    return *lock;
}

void LibraryLock::setState(State state) {
    if (state == current) return;
    current = state;
    if (state == State::locked || state == State::setUp) AppTasks::shared().closeLibrary();
    emit stateChanged(state);
}

void LibraryLock::leave(State state, std::function<void(ImportStore&)> last) {
    // Closed here first because the close in setState carries no last work.
    AppTasks::shared().closeLibrary(std::move(last));
    setState(state);
}

void LibraryLock::open(std::shared_ptr<ImportStore> store) {
    // The store goes in before the state changes, so listeners to the signal find it there.
    AppTasks::shared().openLibrary(std::move(store));
    setState(State::unlocked);
}

void LibraryLock::lock(const QString& reason) {
    if (current != State::unlocked && current != State::veiled) return;
    if (lockHandler) {
        // With a handler set, the state changes only when the handler brings it about.
        lockHandler(reason);
        return;
    }
    setState(State::locked);
}

} // namespace qor

#include "moc_LibraryLock.cpp"
