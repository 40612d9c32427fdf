#include "accounting/ledgerkit/BuiltInTurns.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace qor {

void BuiltInTurns::start(int count, int perTurn, std::function<void(int)> make, std::function<void()> done,
                         First first) {
    const quint64 build = ++generation;
    total = count;
    step = std::max(1, perTurn);
    makeRow = std::move(make);
    whenDone = std::move(done);
    busy = true;
    if (first == First::now) return turn(build, 0);
    QTimer::singleShot(0, this, [this, build] { turn(build, 0); });
}

void BuiltInTurns::turn(quint64 build, int from) {
    if (build != generation) return;
    // A turn also ends once it has taken about half a frame: rows cost more on a busy machine and
    // with wide sheets, and a fixed count alone held the window up for tens of milliseconds.
    constexpr qint64 turnMs = 8;
    QElapsedTimer spent;
    spent.start();
    const int last = std::min(total, from + step);
    int until = from;
    while (until < last) {
        makeRow(until++);
        if (spent.elapsed() >= turnMs) break;
    }
    if (until < total) {
        // Each turn is posted from the one before: the window's input and painting come between two.
        QTimer::singleShot(0, this, [this, build, until] { turn(build, until); });
        return;
    }
    busy = false;
    if (whenDone) whenDone();
    emit finished();
}

} // namespace qor

#include "moc_BuiltInTurns.cpp"
