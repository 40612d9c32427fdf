/*
 * Lets the user choose the daily check times and whether every email is kept. AppSettings holds
 * the state and the widgets mirror it: a click or an edit reads the stored list, changes it and
 * stores it, and the changed signal leads to sync(), which fits the lines to the list. Picker,
 * remove button and layout of one line share one index, which is also the position of their time
 * in the list. Times are minutes after midnight, stored as text joined by commas.
 */
#include "mailboxes/SettingsEmailSection.h"

#include "appcore/AppSettings.h"
#include "appcore/TimeOfDay.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "controls/ToneLabel.h"
#include "mailboxes/IntakeSourcesView.h"

#include <mail/MailSchedule.h>

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

const QString timesKey = QStringLiteral("emailCheckTimes");
const QString keepAllKey = QStringLiteral("emailKeepAll");

// 570 gives 9 and 30, so 9:30. The date is only there to make a QDateTime; the text uses the time
// alone.
QString shortTime(int minute) {
    return intakeShortTime(QDateTime(QDate::currentDate(), QTime(minute / 60, minute % 60)));
}

} // namespace

namespace EmailCheckTimes {

// An empty result means that no set times are in use, which is what the first switch and the
// visibility of the times row go by.
std::vector<int> stored() { return IntakeSchedule::times(storedEmailCheckTimes().toStdString()); }

// {420, 780} becomes "420,780", and an empty list becomes an empty text.
QString joined(const std::vector<int>& times) {
    QStringList pieces;
    for (const int time : times) pieces << QString::number(time);
    return pieces.join(QLatin1Char(','));
}

void store(const std::vector<int>& times) { AppSettings::shared().setValue(timesKey, joined(times)); }

// Looks for a free time in steps of six hours after the last one, then of one hour, wrapping at
// midnight. {420} gives 780 (13:00); {420, 1140} gives 1500 % 1440 = 60 (01:00). With 60, 420, 780
// and 1140 all taken, and if the limit still allows one more, the hourly steps give 1200 (20:00).
// An empty list counts from 0 and gives 360.
std::optional<int> suggestion(const std::vector<int>& times) {
    if (std::ssize(times) >= most) return std::nullopt;
    const int last = times.empty() ? 0 : times.back();
    for (const int step : {360, 60}) {
        for (int k = 1; k <= 1440 / step; ++k) {
            const int candidate = (last + step * k) % 1440;
            if (std::find(times.begin(), times.end(), candidate) == times.end()) return candidate;
        }
    }
    return std::nullopt;
}

} // namespace EmailCheckTimes

SettingsEmailSection::SettingsEmailSection(QWidget* parent)
    : SettingsSection(QStringLiteral("Email Intake"), QString(), parent) {
    setObjectName(QStringLiteral("settings.email"));
    // Switching on stores a single time, 420, which is 07:00. Switching off stores the empty list,
    // so the times chosen before don't come back.
    setTimes = new SettingToggleRow(
        QStringLiteral("Check email at set times"), [] { return !EmailCheckTimes::stored().empty(); },
        [](bool on) { EmailCheckTimes::store(on ? std::vector<int>{420} : std::vector<int>{}); },
        QStringLiteral("Checks each day at the times below instead of every 15 minutes."));
    setTimes->toggle()->setObjectName(QStringLiteral("settings.emailSetTimes"));
    addRow(setTimes);

    auto* control = new QWidget;
    lines = new QVBoxLayout(control);
    // Room for the outline of the last button, which the row would otherwise cut.
    lines->setContentsMargins(0, 4, 0, 4);
    lines->setSpacing(8);
    lines->setAlignment(Qt::AlignRight);
    addTime = makeButton(QStringLiteral("Add Time"), ButtonVariant::outline, true, control);
    addTime->setObjectName(QStringLiteral("settings.emailAddTime"));
    connect(addTime, &QPushButton::clicked, this, [] {
        std::vector<int> times = EmailCheckTimes::stored();
        const std::optional<int> next = EmailCheckTimes::suggestion(times);
        if (!next) return;
        times.push_back(*next);
        // Sorted because a suggestion can wrap past midnight: 60 added to {420, 1140} has to
        // become the first line.
        std::sort(times.begin(), times.end());
        EmailCheckTimes::store(times);
    });
    lines->addWidget(addTime, 0, Qt::AlignRight);
    timesRow = new SettingRow(QStringLiteral("Times"), std::nullopt, control);
    addRow(timesRow);

    keepAll = new SettingToggleRow(
        QStringLiteral("Keep every email"), [] { return AppSettings::shared().boolValue(keepAllKey); },
        [](bool on) { AppSettings::shared().setValue(keepAllKey, on); },
        QStringLiteral(
            "Saves every email as a PDF so it can be searched, not only the ones with a bill, receipt or "
            "statement and their attached PDFs and photos. Marketing and sign-in codes are still left out."));
    keepAll->toggle()->setObjectName(QStringLiteral("settings.emailKeepAll"));
    addRow(keepAll);

    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == timesKey || key == QStringLiteral("emailCheckMinute")) sync();
        if (key == keepAllKey) keepAll->reload();
    });
    sync();
}

void SettingsEmailSection::sync() {
    const std::vector<int> times = EmailCheckTimes::stored();
    setTimes->reload();
    timesRow->setVisible(!times.empty());
    // Lines are kept while their number stays, so a picker being edited keeps its focus.
    while (pickers.size() > std::ssize(times)) {
        // Lines come before the Add Time button, so the last one sits at the index of the last
        // picker. Deleting the layout doesn't delete its widgets, which are retired on their own:
        // a remove button's click can lead here through store(), while its handler is still
        // running.
        delete lines->takeAt(pickers.size() - 1)->layout();
        retireWidget(pickers.takeLast());
        retireWidget(removers.takeLast());
    }
    while (pickers.size() < std::ssize(times)) {
        const int position = static_cast<int>(pickers.size());
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* picker = new QTimeEdit(lines->parentWidget());
        picker->setObjectName(QStringLiteral("settings.emailTime.%1").arg(position));
        picker->setDisplayFormat(minuteTimeFormat());
        // The handler knows its position and not its time, so it reads the list afresh. If the
        // list has become shorter than that, the edit is dropped.
        connect(picker, &QTimeEdit::timeChanged, this, [position](const QTime& time) {
            std::vector<int> now = EmailCheckTimes::stored();
            if (position >= std::ssize(now)) return;
            now[static_cast<std::size_t>(position)] = time.hour() * 60 + time.minute();
            EmailCheckTimes::store(now);
        });
        auto* remove = new QPushButton(lines->parentWidget());
        remove->setObjectName(QStringLiteral("settings.emailRemoveTime.%1").arg(position));
        styleButton(remove, ButtonVariant::ghost, true, true);
        setButtonSymbol(remove, QStringLiteral("minus.circle"));
        remove->setToolTip(QStringLiteral("Remove this time"));
        connect(remove, &QPushButton::clicked, this, [position] {
            std::vector<int> now = EmailCheckTimes::stored();
            // The last time can't be removed here, since an empty list would turn set times off;
            // that is left to the switch.
            if (position >= std::ssize(now) || now.size() == 1) return;
            now.erase(now.begin() + position);
            EmailCheckTimes::store(now);
        });
        line->addWidget(picker);
        line->addWidget(remove);
        // Inserted at its own index, which keeps the Add Time button below all the lines.
        lines->insertLayout(position, line);
        pickers << picker;
        removers << remove;
    }
    for (qsizetype i = 0; i < pickers.size(); ++i) {
        const int minute = times[static_cast<std::size_t>(i)];
        // setTime() would otherwise emit timeChanged and store the list again from inside sync().
        // The comparison leaves a picker that already shows its time alone, so the edit that led
        // here isn't disturbed.
        const QSignalBlocker quiet(pickers[i]);
        if (pickers[i]->time() != QTime(minute / 60, minute % 60)) pickers[i]->setTime(QTime(minute / 60, minute % 60));
        pickers[i]->setAccessibleName(QStringLiteral("Check email at ") + shortTime(minute));
        removers[i]->setAccessibleName(QStringLiteral("Remove ") + shortTime(minute));
        removers[i]->setEnabled(times.size() > 1);
    }
    // Off once the limit is reached, so the button is never enabled without a time to add.
    addTime->setEnabled(EmailCheckTimes::suggestion(times).has_value());
    setFooter(intakeScheduleLine(EmailCheckTimes::joined(times)));
}

} // namespace qor

#include "moc_SettingsEmailSection.cpp"
