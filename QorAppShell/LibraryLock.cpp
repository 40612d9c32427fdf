/*
 * Holds the library's lock state for the whole process: setState announces real changes only, and
 * lock hands over to lockHandler when one is set.
 */
#include "LibraryLock.h"

namespace qor {

LibraryLock& LibraryLock::shared() {
    static LibraryLock* lock = new LibraryLock;
    return *lock;
}

void LibraryLock::setState(State state) {
    if (state == current) return;
    current = state;
    emit stateChanged(state);
}

void LibraryLock::lock(const QString& reason) {
    if (current != State::unlocked && current != State::veiled) return;
    if (lockHandler) {
        lockHandler(reason);
        return;
    }
    setState(State::locked);
}

} // namespace qor
