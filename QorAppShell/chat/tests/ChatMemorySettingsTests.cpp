// The memory settings over a real library: notes listed, edited in place, kept when emptied,
// deleted, the switch stored, and the explanation while the library is locked.

#include "appcore/AppSettings.h"
#include "chat/ChatMemorySettings.h"
#include "chat/ChatModel.h"
#include "controls/SettingRows.h"
#include "controls/ToneLabel.h"
#include "guitesting/OpenedLibraryTest.h"
#include "guitesting/TestSupport.h"

#include <store/ImportStore.h>
#include <store/records/ChatStore.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

// Drives the memory settings widget over a real chat store and compares both sides: what the
// widget shows and what the store holds. Loading, saving and deleting finish later on the event
// loop, so the tests poll with waitFor before they compare. Fields and buttons are reached by
// object name or accessible name, which makes those names part of what is checked. The store
// belongs to the fixture, and the test that closes the library opens it again with that same
// store.
class ChatMemorySettingsTest : public OpenedLibraryTest {};

std::vector<std::string> texts(const std::vector<Memory>& memories) {
    std::vector<std::string> result;
    for (const Memory& memory : memories) result.push_back(memory.text);
    return result;
}

TEST_F(ChatMemorySettingsTest, NotesAreEditedKeptAndDeleted) {
    store->chats().addMemory("My landlord is Ms. Ødegård");
    store->chats().addMemory("Rent is paid on the first");
    ChatMemorySettings settings;
    settings.show();
    EXPECT_EQ(settings.statusText(), QStringLiteral("Loading notes…"));
    ASSERT_TRUE(waitFor([&] { return settings.notes().size() == 2; }, 5000));
    EXPECT_EQ(settings.statusText(), QString());

    auto fields = settings.findChildren<QLineEdit*>(QStringLiteral("memory.note"));
    ASSERT_EQ(fields.size(), 2);
    // setText changes just the field; the Return key stands for the person finishing the edit. The
    // blanks and the line break around the text have to be gone from the stored note.
    fields[1]->setFocus();
    fields[1]->setText(QStringLiteral("  Rent is paid on the third \n"));
    QTest::keyClick(fields[1], Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return texts(store->chats().memories())[1] == "Rent is paid on the third"; }, 5000));

    // A note cannot be emptied by editing.
    QLineEdit* first = nullptr;
    // Looked up again after the save, with hidden fields skipped, so the test types into a field
    // that is on show now. Matching by text keeps this independent of the order of the rows.
    for (QLineEdit* field : settings.findChildren<QLineEdit*>(QStringLiteral("memory.note")))
        if (!field->isHidden() && field->text().startsWith(QStringLiteral("My landlord"))) first = field;
    ASSERT_TRUE(first);
    first->setFocus();
    first->setText(QStringLiteral("   "));
    QTest::keyClick(first, Qt::Key_Return);
    // Compared without waiting: the old text is back in the field by the time the key press
    // returns.
    EXPECT_EQ(first->text(), QStringLiteral("My landlord is Ms. Ødegård"));

    QPushButton* remove = nullptr;
    for (QPushButton* button : settings.findChildren<QPushButton*>())
        if (!button->isHidden() &&
            button->accessibleName() == QStringLiteral("Delete note: My landlord is Ms. Ødegård"))
            remove = button;
    ASSERT_TRUE(remove);
    remove->click();
    ASSERT_TRUE(waitFor([&] { return settings.notes().size() == 1; }, 5000));
    EXPECT_EQ(texts(store->chats().memories()), std::vector<std::string>{"Rent is paid on the third"});
}

// Between two sections as Settings has them, "No notes yet." stands 16 pixels under its own
// section's footer, and the gap sections keep between them comes after it, not before.
TEST_F(ChatMemorySettingsTest, NoNotesYetStandsUnderItsOwnSectionAndTheSectionsGapFollows) {
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* before = new SettingsSection(QStringLiteral("Appearance"), std::nullopt, &page);
    before->addRow(new QLabel(QStringLiteral("Appearance"), before));
    column->addWidget(before);
    auto* memory = new ChatMemorySettings(&page);
    column->addWidget(memory);
    auto* after = new SettingsSection(QStringLiteral("Feedback"), std::nullopt, &page);
    after->addRow(new QLabel(QStringLiteral("Send Feedback"), after));
    column->addWidget(after);
    // The stretch takes the spare height of the page; without it the sections could be pulled
    // apart and the measured gaps would mean nothing.
    column->addStretch(1);
    page.resize(720, 900);
    page.show();
    ASSERT_TRUE(waitFor([&] { return memory->statusText() == QStringLiteral("No notes yet."); }, 5000));
    page.layout()->activate();
    QApplication::processEvents();
    const auto top = [&](const QWidget* w) { return w->mapTo(&page, QPoint(0, 0)).y(); };
    const auto bottom = [&](const QWidget* w) { return w->mapTo(&page, QPoint(0, w->height())).y(); };
    // QRect::bottom() is the last row inside the rectangle, hence the 1: children 40 pixels high
    // from row 0 give 39, and the space below starts at 40. Measuring from the children counts any
    // margin the section keeps under them as part of the gap.
    const int sectionGap = top(memory) - (before->y() + before->childrenRect().bottom() + 1);
    auto* status = memory->findChild<QLabel*>(QStringLiteral("memory.status"));
    auto* footer = memory->findChild<SettingsSection*>()->footerLabel();
    EXPECT_EQ(top(status) - bottom(footer), 16);
    EXPECT_EQ(top(after) - bottom(status), sectionGap);
}

TEST_F(ChatMemorySettingsTest, TheSwitchIsStoredAndALockedLibraryIsExplained) {
    ChatMemorySettings settings;
    ASSERT_TRUE(waitFor([&] { return settings.statusText() == QStringLiteral("No notes yet."); }, 5000));
    auto* on = settings.findChild<QCheckBox*>(QStringLiteral("memory.on"));
    EXPECT_TRUE(on->isChecked());
    on->click();
    // The fallback is true, so a false can come just from a stored value.
    EXPECT_FALSE(AppSettings::shared().boolValue(ChatModel::memoryOnKey, true));

    // The spy has to exist before the library is closed, or the signal could pass unseen.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    EXPECT_EQ(settings.statusText(), QStringLiteral("Unlock your library to see its notes."));
    AppTasks::shared().openLibrary(store);
}

} // namespace
} // namespace qor::test
