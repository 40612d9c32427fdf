/*
 * Hands an entry to the recorder when one is set and to syslog otherwise, with one mutex guarding
 * both the write and the recorder's replacement.
 */
#include "platform/SystemLog.h"

#include <syslog.h>

#include <mutex>

namespace qor {

namespace {

std::mutex recorderLock;

SystemLog::Recorder& recorderStorage() {
    static SystemLog::Recorder recorder;
    return recorder;
}

} // namespace

void SystemLog::write(Level level, const std::string& category, const std::string& entry) noexcept {
    try {
        // The lock stays held while the recorder runs, so a recorder must not call write or
        // setRecorder: the mutex isn't recursive.
        std::lock_guard guard(recorderLock);
        if (const auto& recorder = recorderStorage()) {
            recorder(level, category, entry);
            return;
        }
        syslog(priority(level), "com.tarnwicklabs.quorreldocs [%s] %s", category.c_str(), entry.c_str());
    } catch (...) {
        // A diagnostic that can't be written is dropped; the work it describes goes on.
    }
}

int SystemLog::priority(Level level) {
    switch (level) {
    case SystemLog::Level::error:
        return LOG_ERR;
    case SystemLog::Level::warning:
        return LOG_WARNING;
    case SystemLog::Level::notice:
        return LOG_NOTICE;
    case SystemLog::Level::info:
        return LOG_INFO;
    }
    return LOG_ERR;
}

SystemLog::Level SystemLog::level(int priority) {
    // Lower numbers are more urgent: LOG_CRIT (2) becomes error, while LOG_DEBUG (7) falls through
    // to info.
    if (priority <= LOG_ERR) return Level::error;
    if (priority == LOG_WARNING) return Level::warning;
    if (priority == LOG_NOTICE) return Level::notice;
    return Level::info;
}

SystemLog::Recorder SystemLog::setRecorder(Recorder recorder) {
    std::lock_guard guard(recorderLock);
    // After the swap the parameter holds the previous recorder; setting an empty one sends entries
    // to syslog again.
    std::swap(recorderStorage(), recorder);
    return recorder;
}

} // namespace qor
