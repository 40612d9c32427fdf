// The settings window's email times: what is shown for each stored text, the suggestion of "Add
// Time", and what each change writes.

#include "guitesting/PageScreens.h"
#include "guitesting/TestSupport.h"
#include "mailboxes/SettingsEmailSection.h"

#include "appcore/AppSettings.h"
#include "controls/ToneLabel.h"
#include "reminders/CalendarRemindersSettings.h"

#include <QCheckBox>
#include <QPushButton>
#include <QDBusConnection>
#include <QVBoxLayout>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

const QString timesKey = QStringLiteral("emailCheckTimes");
// Holds a single minute of the day, which counts when no list is stored under the other key.
const QString minuteKey = QStringLiteral("emailCheckMinute");

class SettingsEmailSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        // All three settings outlive a test, so each one starts with them unset.
        AppSettings::shared().remove(timesKey);
        AppSettings::shared().remove(minuteKey);
        AppSettings::shared().remove(QStringLiteral("emailKeepAll"));
    }
    // Returned as a QVariant so that a setting never written, which is invalid, can be told from
    // one that holds an empty text.
    static QVariant stored() { return AppSettings::shared().value(timesKey); }
    static QStringList shownTimes(const SettingsEmailSection& section) {
        QStringList times;
        for (QTimeEdit* picker : section.timePickers()) times << picker->time().toString("HH:mm");
        return times;
    }
    static QString footer(const SettingsEmailSection& section) { return section.footerLabel()->text(); }
};

TEST_F(SettingsEmailSectionTest, Suggestions) {
    // The suggestion is six hours after the last time, wrapping at midnight: 1140 + 360 = 1500,
    // less 1440, is 60. When 60 is already taken, one hour after the last time is offered instead,
    // 1200. An empty list gives 360, and a list of eight gives nothing.
    const std::pair<std::vector<int>, std::optional<int>> cases[] = {
        {{}, 360},
        {{420}, 780},
        {{420, 780}, 1140},
        {{420, 780, 1140}, 60},
        {{60, 420, 780, 1140}, 1200},
        {{1380}, 300},
        {{0, 60, 120, 180, 240, 300, 360}, 720},
        {{0, 60, 120, 180, 240, 300, 360, 420}, std::nullopt},
    };
    for (const auto& [times, next] : cases)
        EXPECT_EQ(EmailCheckTimes::suggestion(times), next) << EmailCheckTimes::joined(times).toStdString();
}

TEST_F(SettingsEmailSectionTest, WhatIsShownForWhatIsStored) {
    // The pickers keep the stored order and its duplicates, while the footer sorts and merges
    // them: "720,480,720" shows three pickers but names 08:00 and 12:00. In the last case the list
    // is stored but empty, and it still wins over the single minute, so no time is shown.
    const struct {
        std::optional<QString> times;
        std::optional<QString> minute;
        QStringList shown;
        QString footerPart;
    } cases[] = {
        {std::nullopt, std::nullopt, {}, "then every 15 minutes."},
        {std::nullopt, QString("480"), {"08:00"}, "every day at 08:00."},
        {std::nullopt, QString("-1"), {}, "then every 15 minutes."},
        {QString("abc,,1500,-5,480"), std::nullopt, {"08:00"}, "every day at 08:00."},
        {QString("720,480,720"), std::nullopt, {"12:00", "08:00", "12:00"}, "every day at 08:00 and 12:00."},
        {QString(""), QString("480"), {}, "then every 15 minutes."},
    };
    for (const auto& c : cases) {
        // Both keys are cleared for each case, since a case without a value means the setting is
        // absent. The section is built afterwards and reads them then.
        AppSettings::shared().remove(timesKey);
        AppSettings::shared().remove(minuteKey);
        if (c.times) AppSettings::shared().setValue(timesKey, *c.times);
        if (c.minute) AppSettings::shared().setValue(minuteKey, *c.minute);
        const SettingsEmailSection section;
        EXPECT_EQ(shownTimes(section), c.shown) << c.times.value_or("-").toStdString();
        EXPECT_EQ(section.setTimesRow()->toggle()->isChecked(), !c.shown.isEmpty());
        EXPECT_TRUE(footer(section).contains(c.footerPart)) << footer(section).toStdString();
        // Showing writes nothing.
        EXPECT_EQ(stored().isValid(), c.times.has_value());
    }
}

TEST_F(SettingsEmailSectionTest, EachChangeWritesTheWholeList) {
    SettingsEmailSection section;
    // Switching on starts the list with 07:00, which is 420 minutes.
    section.setTimesRow()->toggle()->click();
    EXPECT_EQ(stored().toString(), "420");
    section.addTimeButton()->click();
    EXPECT_EQ(stored().toString(), "420,780");
    section.addTimeButton()->click();
    // The first click adds 1140 and the second wraps past midnight to 60. Adding sorts the list,
    // so 60 moves to the front.
    section.addTimeButton()->click();
    EXPECT_EQ(stored().toString(), "60,420,780,1140");
    EXPECT_EQ(shownTimes(section), (QStringList{"01:00", "07:00", "13:00", "19:00"}));
    // Editing keeps the order; removing the middle keeps the others in theirs.
    section.timePickers()[0]->setTime(QTime(14, 0));
    // 14:00 is 840 and stays in first place, because an edit does not sort.
    EXPECT_EQ(stored().toString(), "840,420,780,1140");
    // Index 1 is the picker at 420, so the button removes by position in the shown order.
    section.removeButtons()[1]->click();
    EXPECT_EQ(stored().toString(), "840,780,1140");
    // The footer sorts for itself, so 13:00 comes before 14:00 although 840 is stored ahead of
    // 780.
    EXPECT_TRUE(footer(section).contains("every day at 13:00, 14:00, and 19:00.")) << footer(section).toStdString();
    section.setTimesRow()->toggle()->click();
    EXPECT_EQ(stored().toString(), "");
    EXPECT_TRUE(section.timePickers().isEmpty());
    EXPECT_TRUE(footer(section).contains("every 15 minutes"));

    section.keepAllRow()->toggle()->click();
    EXPECT_TRUE(AppSettings::shared().boolValue(QStringLiteral("emailKeepAll")));
}

TEST_F(SettingsEmailSectionTest, TheButtonsLimits) {
    // A single time can't be removed; turning the times off is left to the switch. Seven times
    // still allow one more and eight do not, which matches the list for which no suggestion is
    // made. The label names the time its button removes, 420 being 07:00.
    const struct {
        QString times;
        bool removable;
        bool addable;
        QString firstLabel;
    } cases[] = {
        {"420", false, true, "Remove 07:00"},
        {"420,780", true, true, "Remove 07:00"},
        {"0,60,120,180,240,300,360", true, true, "Remove 00:00"},
        {"0,60,120,180,240,300,360,420", true, false, "Remove 00:00"},
    };
    for (const auto& c : cases) {
        AppSettings::shared().setValue(timesKey, c.times);
        const SettingsEmailSection section;
        EXPECT_EQ(section.removeButtons().front()->isEnabled(), c.removable) << c.times.toStdString();
        EXPECT_EQ(section.addTimeButton()->isEnabled(), c.addable) << c.times.toStdString();
        EXPECT_EQ(section.removeButtons().front()->accessibleName(), c.firstLabel);
    }
}

using SettingsEmailScreens = PageScreens<SettingsEmailSectionTest>;

TEST_F(SettingsEmailScreens, TheEmailAndCalendarTab) {
    // Three stored times give the picture several pickers, with their Remove buttons enabled.
    AppSettings::shared().setValue(timesKey, QStringLiteral("420,780,1140"));
    // The tab's pane as the settings window lays it out, whatever this machine's gate says.
    QWidget pane;
    auto* column = new QVBoxLayout(&pane);
    column->setContentsMargins(24, 24, 24, 24);
    // The sections are children of the pane, so they are destroyed with it at the end of the test.
    column->addWidget(
        new CalendarRemindersSettings(QStringLiteral("Calendar"), {}, QDBusConnection::sessionBus(), &pane));
    column->addWidget(new SettingsEmailSection(&pane));
    column->addStretch();
    pane.resize(720, 760);
    pane.show();
    shootThree(&pane, QStringLiteral("settings-email"));
}

} // namespace
} // namespace qor::test
