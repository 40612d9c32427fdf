/*
 * Sends log lines to the installed recorder, or to syslog when none is set.
 */
#include "ReadingLog.h"

#include <syslog.h>

#include <mutex>

namespace qor {

namespace {

std::mutex recorderLock;

ReadingLog::Recorder& recorder() {
    static ReadingLog::Recorder current;
    return current;
}

} // namespace

void ReadingLog::write(int priority, const char* category, const std::string& text) {
    {
        std::lock_guard guard(recorderLock);
        // The recorder runs with the lock held, so it must not call write or setRecorder itself.
        if (const auto& record = recorder()) {
            record(priority, category, text);
            return;
        }
    }
    syslog(priority, "com.tarnwicklabs.quorreldocs [%s] %s", category, text.c_str());
}

ReadingLog::Recorder ReadingLog::setRecorder(Recorder next) {
    std::lock_guard guard(recorderLock);
    // After the swap, next holds the previous recorder.
    std::swap(recorder(), next);
    return next;
}

} // namespace qor
