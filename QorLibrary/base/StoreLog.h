#pragma once

// The store's diagnostics in the system log, under the app's subsystem and a category per area.

#include <string>
#include <syslog.h>

namespace qor {

// priority is a syslog level: LOG_ERR, LOG_NOTICE (the default level) ...
void storeLog(int priority, const char* category, const std::string& message) noexcept;

} // namespace qor
