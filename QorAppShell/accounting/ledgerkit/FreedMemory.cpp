/*
 * Calls share one single-shot timer, restarted each time, so a burst of them ends in one
 * malloc_trim, run away from the GUI thread.
 */
#include "accounting/ledgerkit/FreedMemory.h"

#include "appcore/AppTasks.h"

#include <QTimer>

#include <malloc.h>

namespace qor {

void handBackFreedMemorySoon() {
    static QTimer* wait = [] {
        auto* timer = new QTimer(&AppTasks::shared());
        timer->setSingleShot(true);
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, timer, [] { AppTasks::shared().tryCompute([] { malloc_trim(0); }); });
        return timer;
    }();
    wait->start();
}

} // namespace qor
