#pragma once

// The settings window's "Email Intake" section: whether mailboxes are checked at set times of day
// instead of every 15 minutes, those times (up to eight), and whether every e-mail is kept. Each
// change is written to "emailCheckTimes" or "emailKeepAll" at once; the mail schedule reads them.

#include "controls/SettingRows.h"

#include <optional>
#include <vector>

class QPushButton;
class QTimeEdit;
class QVBoxLayout;

namespace qor {

namespace EmailCheckTimes {

inline constexpr int most = 8;

// The stored times in stored order, repeats kept; unreadable pieces dropped.
std::vector<int> stored();
void store(const std::vector<int>& times);
// "420,780": each time in decimal, joined by ",".
QString joined(const std::vector<int>& times);
// The time "Add Time" adds: from the last time on, 6-hour steps first, then hourly ones, the first
// that is free; none with eight times or when every candidate is taken.
std::optional<int> suggestion(const std::vector<int>& times);

} // namespace EmailCheckTimes

class SettingToggleRow;

class SettingsEmailSection : public SettingsSection {
    Q_OBJECT
public:
    explicit SettingsEmailSection(QWidget* parent = nullptr);

    SettingToggleRow* setTimesRow() const { return setTimes; }
    SettingToggleRow* keepAllRow() const { return keepAll; }
    QPushButton* addTimeButton() const { return addTime; }
    const QList<QTimeEdit*>& timePickers() const { return pickers; }
    const QList<QPushButton*>& removeButtons() const { return removers; }

private:
    // Shows the stored times again: the lines, the buttons' states and the footer.
    void sync();

    SettingToggleRow* setTimes;
    SettingRow* timesRow;
    QVBoxLayout* lines;
    QPushButton* addTime;
    SettingToggleRow* keepAll;
    QList<QTimeEdit*> pickers;
    QList<QPushButton*> removers;
};

} // namespace qor
