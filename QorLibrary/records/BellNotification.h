#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qor {

// One in-app notification as the store reads it. Times are seconds since 1970.
struct BellNotification {
    enum class Kind { reminder, importFailed, importFinished, custody, mail };

    std::int64_t id = 0;
    Kind kind = Kind::reminder;
    std::string title;
    std::string body;
    std::optional<std::int64_t> documentID;
    double createdAt = 0;
    std::optional<double> readAt;
    std::optional<std::string> source;

    bool isRead() const { return readAt.has_value(); }
    bool operator==(const BellNotification&) const = default;
};

inline constexpr BellNotification::Kind allBellNotificationKinds[] = {
    BellNotification::Kind::reminder, BellNotification::Kind::importFailed, BellNotification::Kind::importFinished,
    BellNotification::Kind::custody, BellNotification::Kind::mail};

// Notification rows keyed ?1 alone or ?1 followed by "@" and a suffix (a reminder's day), and no
// longer key: "A" follows "@", so the range holds exactly the suffixed keys.
inline constexpr const char* notificationSourceClause = "(source = ?1 OR (source >= ?1 || '@' AND source < ?1 || 'A'))";

// The stored text of a notification kind.
inline std::string rawValue(BellNotification::Kind kind) {
    switch (kind) {
    case BellNotification::Kind::reminder:
        return "reminder";
    case BellNotification::Kind::importFailed:
        return "import_failed";
    case BellNotification::Kind::importFinished:
        return "import_finished";
    case BellNotification::Kind::custody:
        return "custody";
    case BellNotification::Kind::mail:
        return "mail";
    }
    return "reminder";
}

// The kind a stored text names; none for any other text.
inline std::optional<BellNotification::Kind> bellNotificationKind(const std::string& text) {
    for (BellNotification::Kind kind : allBellNotificationKinds)
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

} // namespace qor
