#pragma once

// The bell's notifications family of the store: posting one once per source key, reading and marking read.

#include "records/BellNotification.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class NotificationStore {
public:
    explicit NotificationStore(StoreCore& core);
    NotificationStore(const NotificationStore&) = delete;
    NotificationStore& operator=(const NotificationStore&) = delete;

    // Posts one unless its source key is present; true when a row was added.
    bool notify(BellNotification::Kind kind, const std::string& title, const std::string& body,
                std::optional<std::int64_t> documentID, const std::optional<std::string>& source);
    std::int64_t unreadNotificationCount();
    // At most limit notifications, newest first.
    std::vector<BellNotification> notifications(std::int64_t limit);
    // Marks the unread notification with that id read, or every unread one when none is given.
    void markNotificationsRead(std::optional<std::int64_t> id);
    // Marks read the unread notifications of each key, and of the key followed by "@" and a suffix.
    void markNotificationsRead(const std::vector<std::string>& sources);
    // Moves a row to another key unless a row holds that key already.
    void renameNotificationSource(const std::string& from, const std::string& to);

private:
    StoreCore& core_;
};

} // namespace qor
