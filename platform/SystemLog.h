#pragma once

// Diagnostics to the system log (journald through syslog), under the subsystem
// "com.tarnwicklabs.quorreldocs" and a category. Entries never carry secrets: callers write what
// happened, not the values involved.

#include <functional>
#include <string>

namespace qor::SystemLog {

enum class Level { error, warning, notice, info };

void write(Level level, const std::string& category, const std::string& entry) noexcept;

// The syslog priority of a level, and the level of a priority (the more urgent ones are errors).
int priority(Level level);
Level level(int priority);

// Tests read the entries through a recorder; while one is set nothing goes to the system log.
// Returns the previous recorder.
using Recorder = std::function<void(Level level, const std::string& category, const std::string& entry)>;
Recorder setRecorder(Recorder recorder);

} // namespace qor::SystemLog
