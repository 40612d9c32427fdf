#pragma once

// Many widgets made for a page's rows, a few at a time in turns of the event loop of their own, so
// that no turn holds the window up: each turn makes the next rows, the last one calls done. A new
// build for the same owner ends the one before it between two turns.

#include <QObject>
#include <functional>

namespace qor {

class BuiltInTurns : public QObject {
    Q_OBJECT
public:
    explicit BuiltInTurns(QObject* owner) : QObject(owner) {}

    // The first rows at once, or at the next turn where the caller's turn already holds the work
    // that asked for them (a page's model or its section made).
    enum class First { now, nextTurn };

    // Makes rows 0 to count - 1 with make, at most perTurn and about half a frame's work a turn.
    void start(int count, int perTurn, std::function<void(int row)> make, std::function<void()> done = {},
               First first = First::now);
    // Ends a build under way; its rows made so far stay.
    void stop() { ++generation; }
    bool building() const { return busy; }

signals:
    void finished();

private:
    void turn(quint64 build, int from);

    quint64 generation = 0;
    bool busy = false;
    int total = 0;
    int step = 1;
    std::function<void(int)> makeRow;
    std::function<void()> whenDone;
};

} // namespace qor
