#include "accounting/ledgerkit/BuiltInTurns.h"

#include <QTimer>

#include <algorithm>

namespace qor {

void BuiltInTurns::start(int count, int perTurn, std::function<void(int)> make, std::function<void()> done) {
    const quint64 build = ++generation;
    total = count;
    step = std::max(1, perTurn);
    makeRow = std::move(make);
    whenDone = std::move(done);
    busy = true;
    turn(build, 0);
}

void BuiltInTurns::turn(quint64 build, int from) {
    if (build != generation) return;
    const int until = std::min(total, from + step);
    for (int row = from; row < until; ++row) makeRow(row);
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
