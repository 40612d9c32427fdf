/*
 * Creates the one AppNotifications on first use and never deletes it.
 */
#include "AppNotifications.h"

namespace qor {

AppNotifications& AppNotifications::shared() {
    static auto* notifications = new AppNotifications;
    return *notifications;
}

} // namespace qor
