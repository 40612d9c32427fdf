#pragma once

// Pure work for a page, such as figures worked out from rows already loaded, run off the GUI
// thread on the task layer's compute pool. The answer comes back on the GUI thread under the
// owner's generation ticket, like the library's work, so only the owner's newest request is answered.

#include "appcore/AppTasks.h"

#include <utility>

namespace qor {

template <class Work, class Deliver>
void computeTask(QObject* owner, Work work, Deliver deliver) {
    AppTasks::shared().compute(owner, std::move(work), std::move(deliver));
}

} // namespace qor
