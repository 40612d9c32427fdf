#pragma once

// The settings window's "Calendar" section: due-date reminders on or off, and how many days
// before a due day an event's reminder comes. Either change plans the reminders again at once.
// Where no notification server answers, the footer says that reminders show only in the bell.

#include "controls/SettingRows.h"

#include <QDBusConnection>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QComboBox;

namespace qor {

class DesktopNotifications;
class SettingToggleRow;

class CalendarRemindersSettings : public SettingsSection {
    Q_OBJECT
public:
    static inline const QString noServer = QStringLiteral(
        "No notification server answers on this desktop, so reminders show only in the bell until one does.");

    // refresh plans the reminders again from the stored settings.
    CalendarRemindersSettings(const QString& title, std::function<void()> refresh, QDBusConnection bus,
                              QWidget* parent = nullptr);
    // 0, 1, 3, 7 and 14 days, each with its label.
    static const std::vector<std::pair<std::int64_t, QString>>& leadDayChoices();
    // "On the day", "1 day before", else the number and " days before".
    static QString leadDayLabel(std::int64_t days);

    SettingToggleRow* remindersRow() const { return reminders; }
    QComboBox* daysPicker() const { return days; }

private:
    void showAvailability(bool available);

    std::function<void()> refresh;
    DesktopNotifications* notifications;
    SettingToggleRow* reminders;
    QComboBox* days;
};

} // namespace qor
