/*
 * Writes each message to syslog under one prefix and its category.
 */
#include "base/StoreLog.h"

namespace qor {

void storeLog(int priority, const char* category, const std::string& message) noexcept {
    syslog(priority, "com.tarnwicklabs.quorreldocs [%s] %s", category, message.c_str());
}

} // namespace qor
