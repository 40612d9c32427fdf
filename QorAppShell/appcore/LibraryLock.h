#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace qor {

class ImportStore;

// The life of the encrypted library as the shell sees it. The vault session drives
// it; the shell's guards, menus and clipboard watch read it. Leaving the library
// (locked, or back to set-up) closes its store through the task layer.
class LibraryLock : public QObject {
    Q_OBJECT
public:
    enum class State { setUp, locked, veiled, unlocked };

    static LibraryLock& shared();

    State state() const { return current; }
    void setState(State state);
    // Leaves the library for state (locked or set-up); last runs on its store just before it closes.
    void leave(State state, std::function<void(ImportStore&)> last);
    bool isUnlocked() const { return current == State::unlocked; }
    // The opened library: its store takes the library's work, and the library shows.
    void open(std::shared_ptr<ImportStore> store);

    // Asks the owner of the library to lock it; the reason says who asked ("command", "dock").
    void lock(const QString& reason);
    void setLockHandler(std::function<void(const QString&)> handler) { lockHandler = std::move(handler); }

signals:
    void stateChanged(qor::LibraryLock::State state);

private:
    LibraryLock() = default;
    State current = State::locked;
    std::function<void(const QString&)> lockHandler;
};

} // namespace qor
