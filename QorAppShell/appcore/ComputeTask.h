#pragma once

// Pure work for a page, such as figures worked out from rows already loaded, run off the GUI
// thread on the shared pool. The answer comes back on the GUI thread under the owner's generation
// ticket, like the library's work, so only the owner's newest request is answered.

#include "appcore/AppTasks.h"

#include <QThreadPool>
#include <exception>
#include <type_traits>
#include <utility>

namespace qor {

template <class Work, class Deliver>
void computeTask(QObject* owner, Work work, Deliver deliver) {
    using Value = std::invoke_result_t<Work&>;
    auto answer = AppTasks::shared().reply<Value>(owner, std::move(deliver));
    QThreadPool::globalInstance()->start([work = std::move(work), answer]() mutable {
        try {
            answer(work());
        } catch (...) {
            answer(std::current_exception());
        }
    });
}

} // namespace qor
