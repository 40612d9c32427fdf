/*
 * Lists the kinds of bell notification and gives each the text it is stored under.
 */
#pragma once

#include <string>

namespace qor {

struct BellNotification {
    enum class Kind { reminder, importFailed, importFinished, custody, mail };
};

// The stored text of a notification kind.
inline std::string rawValue(BellNotification::Kind kind) {
    switch (kind) {
    case BellNotification::Kind::reminder: return "reminder";
    case BellNotification::Kind::importFailed: return "importFailed";
    case BellNotification::Kind::importFinished: return "importFinished";
    case BellNotification::Kind::custody: return "custody";
    case BellNotification::Kind::mail: return "mail";
    }
    // Reached only by a value outside the listed kinds, which is then stored as a reminder.
    return "reminder";
}

}  // namespace qor
