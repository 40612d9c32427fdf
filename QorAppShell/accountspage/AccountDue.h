#pragma once

// How pressing an account's next due event is, as a tone and one line ("Due in 3 days: Bill Due"),
// and the same as the row's attention level. Pure: no store, no view.

#include <calendar/CalendarEvent.h>

#include <QDateTime>
#include <QString>

#include <vector>

namespace qor {

enum class AccountDueTone { overdue, soon, later, none };

struct AccountDue {
    AccountDueTone tone = AccountDueTone::none;
    QString text; // empty when the tone is none
    bool operator==(const AccountDue&) const = default;
};

// The event with the fewest days from the start of today to its due day (the first on ties);
// events without a readable day are passed over.
AccountDue accountDueSummary(const std::vector<CalendarEvent>& events, const QDateTime& now);

struct AccountAttention {
    int level = 3; // 0 overdue, 1 within 7 days, 2 within 30 days, 3 nothing to show
    QString text;
};
AccountAttention accountAttention(const std::vector<CalendarEvent>& events, const QDateTime& now);

} // namespace qor
