#pragma once

// The system log as the model readers write it: syslog priorities, one category per area
// ("model", "read"). Tests read the lines through a recorder instead.

#include <functional>
#include <string>

namespace qor {

namespace ReadingLog {

// syslog priorities: LOG_ERR, LOG_NOTICE (the default level), LOG_INFO.
void write(int priority, const char* category, const std::string& text);

using Recorder = std::function<void(int priority, const std::string& category, const std::string& text)>;
// While a recorder is set nothing goes to the system log. Returns the previous one.
Recorder setRecorder(Recorder recorder);

// Seconds with one decimal, as the log lines give durations.
std::string tenths(double seconds);

} // namespace ReadingLog

} // namespace qor
