#pragma once

// A write that holds the library lane and the library's write lock until it ends, as a posting run
// does: loads on the read lane answer meanwhile, and work queued behind it waits.

#include "appcore/AppTasks.h"
#include "guitesting/TestSupport.h"

#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>

#include <QObject>
#include <chrono>
#include <future>
#include <memory>

namespace qor::test {

class LongWrite {
public:
    // Returns once the write holds the lock (holds() says whether it came to).
    LongWrite() {
        auto inside = std::make_shared<std::promise<void>>();
        std::future<void> entered = inside->get_future();
        AppTasks::shared().library(
            &owner,
            [inside, released = release.get_future().share()](ImportStore& store) {
                store.database().transaction([&](const SQLConnection&) {
                    inside->set_value();
                    released.wait_for(std::chrono::seconds(60));
                });
            },
            [this](const Outcome<Done>&) { answered = true; });
        holding = entered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    ~LongWrite() { end(); }
    LongWrite(const LongWrite&) = delete;
    LongWrite& operator=(const LongWrite&) = delete;

    bool holds() const { return holding; }
    // Lets the write commit and waits for its answer.
    void end() {
        if (ended) return;
        ended = true;
        holding = false;
        release.set_value();
        waitFor([this] { return answered; }, 10000);
    }

private:
    QObject owner;
    std::promise<void> release;
    bool holding = false;
    bool ended = false;
    bool answered = false;
};

} // namespace qor::test
