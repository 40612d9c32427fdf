/*
 * Passes the reading steps' log lines on to SystemLog, turning numeric priorities into its levels
 * on the way in and back again for a recorder.
 */
#include "reading/ReadingLog.h"

#include <platform/SystemLog.h>

#include <cstdio>

namespace qor {

void ReadingLog::write(int priority, const char* category, const std::string& text) {
    SystemLog::write(SystemLog::level(priority), category, text);
}

ReadingLog::Recorder ReadingLog::setRecorder(Recorder next) {
    SystemLog::Recorder adapted;
    if (next)
        adapted = [next](SystemLog::Level level, const std::string& category, const std::string& text) {
            next(SystemLog::priority(level), category, text);
        };
    SystemLog::Recorder previous = SystemLog::setRecorder(std::move(adapted));
    // With no earlier recorder the result is an empty function, which can be handed to setRecorder
    // again to restore that state.
    if (!previous) return {};
    return [previous](int priority, const std::string& category, const std::string& text) {
        previous(SystemLog::level(priority), category, text);
    };
}

std::string ReadingLog::tenths(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

} // namespace qor
