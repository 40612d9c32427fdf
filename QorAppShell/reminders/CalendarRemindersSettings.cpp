/*
 * Builds the settings rows for the reminder switch and the lead time, and shows a footer when no
 * notification server answers. Each change is stored first and then followed by the refresh
 * callback, because planning reads the values back from AppSettings. A DesktopNotifications object
 * owned by the section reports whether a server is there.
 */
#include "reminders/CalendarRemindersSettings.h"

#include "appcore/AppSettings.h"
#include "controls/ChoiceBox.h"
#include "controls/ToneLabel.h"
#include "reminders/CalendarReminderPresenter.h"
#include "reminders/DesktopNotifications.h"

#include <QCheckBox>
#include <QComboBox>

namespace qor {

namespace {

// Both keys must match the ones CalendarReminderPresenter reads in isOn and leadDays, or changes
// made here would have no effect.
const QString onKey = QStringLiteral("calendarReminders");
const QString daysKey = QStringLiteral("calendarReminderDays");

} // namespace

// Built on the first call and shared afterwards, so the returned reference stays valid.
const std::vector<std::pair<std::int64_t, QString>>& CalendarRemindersSettings::leadDayChoices() {
    static const std::vector<std::pair<std::int64_t, QString>> choices = [] {
        std::vector<std::pair<std::int64_t, QString>> made;
        for (std::int64_t days : {0, 1, 3, 7, 14}) made.emplace_back(days, leadDayLabel(days));
        return made;
    }();
    return choices;
}

QString CalendarRemindersSettings::leadDayLabel(std::int64_t days) {
    if (days == 0) return QStringLiteral("On the day");
    if (days == 1) return QStringLiteral("1 day before");
    return QString::number(days) + QStringLiteral(" days before");
}

CalendarRemindersSettings::CalendarRemindersSettings(const QString& title, std::function<void()> refresh,
                                                     QDBusConnection bus, QWidget* parent)
    : SettingsSection(title, std::nullopt, parent), refresh(std::move(refresh)),
      notifications(new DesktopNotifications(bus, this)) {
    setObjectName(QStringLiteral("settings.calendar"));
    // The row reads its state through isOn, so an unset value shows as on, just as the presenter
    // treats it.
    reminders = new SettingToggleRow(
        QStringLiteral("Due date reminders"), [] { return CalendarReminderPresenter::isOn(); },
        [this](bool on) {
            AppSettings::shared().setValue(onKey, on);
            // An empty callback is allowed; calling one unchecked would throw.
            if (this->refresh) this->refresh();
        },
        QStringLiteral("Notify me before a document is due and the day before a todo is due. Off also silences "
                       "fetch and import notices"));
    reminders->toggle()->setObjectName(QStringLiteral("settings.calendarReminders"));
    addRow(reminders);

    days = new ChoiceBox;
    days->setObjectName(QStringLiteral("settings.calendarReminderDays"));
    days->setAccessibleName(QStringLiteral("Remind me"));
    days->setFixedWidth(160);
    // Values go in as std::int64_t variants, and the lookups below use the same type so that
    // findData can match them.
    for (const auto& [value, label] : leadDayChoices()) days->addItem(label, QVariant::fromValue(value));
    // Already cleaned up by leadDays: never negative, and the default when unset. A stored 5 is
    // not among the choices, so "5 days before" is added after the 14-day entry.
    const std::int64_t stored = CalendarReminderPresenter::leadDays();
    // A lead stored by another version that is not among the choices is still shown as it is.
    if (days->findData(QVariant::fromValue(stored)) < 0)
        days->addItem(leadDayLabel(stored), QVariant::fromValue(stored));
    // Selected before the signal is connected, so showing the stored value neither writes it back
    // nor starts a refresh.
    days->setCurrentIndex(days->findData(QVariant::fromValue(stored)));
    connect(days, &QComboBox::currentIndexChanged, this, [this] {
        AppSettings::shared().setValue(daysKey, days->currentData().toLongLong());
        if (this->refresh) this->refresh();
    });
    addRow(new SettingRow(QStringLiteral("Remind me"),
                          QStringLiteral("How early an event's reminder comes, unless you set its own in its "
                                         "\u00B7\u00B7\u00B7 menu"),
                          days));
    // Until the bus has answered, nothing is said about the server.
    footerLabel()->hide();
    // Both signals lead to the same slot, so the first answer about the server and later changes
    // are shown alike.
    connect(notifications, &DesktopNotifications::availabilityChanged, this,
            &CalendarRemindersSettings::showAvailability);
    connect(notifications, &DesktopNotifications::ownerChecked, this, &CalendarRemindersSettings::showAvailability);
}

// May run repeatedly with the same answer, since it sets text and visibility from the argument
// alone.
void CalendarRemindersSettings::showAvailability(bool available) {
    setFooter(available ? QString() : noServer);
    footerLabel()->setVisible(!available);
}

} // namespace qor

#include "moc_CalendarRemindersSettings.cpp"
