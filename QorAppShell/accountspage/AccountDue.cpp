/*
 * Picks the event to warn about and words it. accountDueSummary chooses in one pass and words the
 * result; accountAttention only recasts that result, so the two agree on every list.
 */
#include "accountspage/AccountDue.h"

#include "helpers/CalendarLogic.h"

#include <services/Inflected.h>

#include <optional>

namespace qor {

AccountDue accountDueSummary(const std::vector<CalendarEvent>& events, const QDateTime& now) {
    std::optional<qint64> nearest;
    const CalendarEvent* pressing = nullptr;
    for (const CalendarEvent& event : events) {
        const auto days = daysUntil(QString::fromStdString(event.dueDate), now);
        // Past days count negative, so an event 10 days overdue (-10) wins over one due tomorrow
        // (1).
        if (!days || (nearest && *days >= *nearest)) continue;
        nearest = days;
        pressing = &event;
    }
    if (!pressing) return {};
    const qint64 d = *nearest;
    const QString title = QString::fromStdString(pressing->kindTitle());
    if (d < 0) return {AccountDueTone::overdue, QStringLiteral("Overdue: ") + title};
    if (d == 0) return {AccountDueTone::soon, QStringLiteral("Due today: ") + title};
    // At the edges, 7 days is soon, 8 and 30 are later, 31 gives no text.
    if (d > 30) return {};
    const QString text = QStringLiteral("Due in ") +
                         QString::fromStdString(inflected("^[%lld day](inflect: true)", static_cast<long long>(d))) +
                         QStringLiteral(": ") + title;
    return {d <= 7 ? AccountDueTone::soon : AccountDueTone::later, text};
}

AccountAttention accountAttention(const std::vector<CalendarEvent>& events, const QDateTime& now) {
    const AccountDue due = accountDueSummary(events, now);
    // The cast relies on the order of AccountDueTone: overdue is 0, none is 3.
    return {static_cast<int>(due.tone), due.text};
}

} // namespace qor
