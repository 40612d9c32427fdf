#pragma once

// The watch over downloads a fetch handed to the library: every five seconds each one's document
// is looked up by its SHA-256, and the person is told once it is read and saved, or couldn't be
// read; one the library never learns of is dropped after an hour. What is still being read when
// the application quits or the library locks is kept by the store, and resume() watches it again.
// The entries live in TriggersWatch, where the browser sessions hand them in. GUI thread only.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace qor {

class AppTasks;
class TriggersNotices;
class TriggersUndo;

class TriggersWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr double forgetAfter = 3600;

    static TriggersWatcher& shared();
    TriggersWatcher(AppTasks& tasks, TriggersNotices& notices, TriggersUndo& undo, QObject* parent = nullptr);

    // Now, in seconds since 1970.
    std::function<double()> clock;
    std::function<bool()> libraryOpen;
    // Between checks; tests shorten it.
    std::chrono::milliseconds pause{5000};

    // The library window shows an open library: undo what waited, then watch what is still read.
    void resume();
    // One look at every entry.
    void check();

signals:
    // A check came to its end.
    void checked();

private:
    void startLoop();
    void next();

    AppTasks& tasks_;
    TriggersNotices& notices_;
    TriggersUndo& undo_;
    QTimer timer_;
    bool checking_ = false;
};

} // namespace qor
