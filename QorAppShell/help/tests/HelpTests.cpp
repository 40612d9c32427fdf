// The user guide and its page: the twenty-one sections with their block counts, the search rules
// (spaces only, case folded, diacritics kept, raw Markdown searched, ids not), the Contents box,
// the no-results view and the Find command.

#include "appcore/AppInfo.h"
#include "appcore/SupportAddress.h"
#include "appearance/AppStyle.h"
#include "theme/Theme.h"
#include "help/HelpContent.h"
#include "help/HelpPage.h"
#include "controls/SettingRows.h"
#include "shell/SettingsWindow.h"

#include "guitesting/PageScreens.h"
#include "guitesting/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace qor {
namespace {

TEST(HelpContentTest, TwentyOneSectionsWithTheirBlocksAndNoOtherPlatformWords) {
    test::app();
    const std::vector<std::pair<const char*, std::size_t>> expected = {
        {"home", 13},        {"upload", 7},    {"documents", 12},   {"document-viewer", 7},    {"chat", 6},
        {"browserAgent", 5}, {"triggers", 8},  {"notebooks", 5},    {"notebook-workspace", 8}, {"calendar", 8},
        {"accounting", 35},  {"entities", 5},  {"entityReview", 2}, {"duplicates", 7},         {"emailIntake", 8},
        {"feedback", 3},     {"settings", 12}, {"vault", 2},        {"shortcuts", 1},          {"notifications", 4},
        {"phones", 5},
    };
    const std::vector<HelpSection>& sections = helpSections();
    // Stops the test on a different count, since the loop indexes the guide by the table's
    // positions and would read past the end of a shorter one. A section put in between shifts the
    // later ones, and other checks here rely on the positions: 15 is feedback, 16 settings, 18
    // shortcuts.
    ASSERT_EQ(sections.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sections[i].id, QString::fromUtf8(expected[i].first));
        EXPECT_EQ(sections[i].blocks.size(), expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(sections[18].blocks.front().kind, HelpBlock::Kind::bullets);
    // Compares addresses, not contents: both calls must give the same vector. The phone check
    // below depends on this, as it takes its iterator and end() from separate calls.
    EXPECT_EQ(&helpSections(), &sections) << "built once";
    for (const HelpSection& section : sections) {
        const QString all = section.searchText();
        for (const char* word : {"\u2318", "\u2325", "\u2303", "\u21E7", "this Mac", "Finder", "macOS", "Safari",
                                 "keychain", "System Settings"})
            EXPECT_FALSE(all.contains(QString::fromUtf8(word))) << section.id.toStdString() << ": " << word;
    }
    // The address comes from the function and is not written out here, so the check follows a
    // change of address.
    EXPECT_TRUE(sections[15].searchText().contains(supportAddress()));
}

// Each "Settings > …" the guide sends people to is a tab of the window, and each tab but Chain of
// Custody, whose page explains itself, has a section of the guide under its own title.
TEST(HelpContentTest, EachSettingsTabTheGuideNamesExistsAndThePhoneTabHasASection) {
    test::app();
    QStringList tabs;
    // Walks the enum by number, so the tabs must be numbered from 0 without gaps and custody must
    // stay last; a tab declared after it would be absent from the list.
    for (int tab = 0; tab <= static_cast<int>(SettingsPage::Tab::custody); ++tab)
        tabs << SettingsPage::title(static_cast<SettingsPage::Tab>(tab));
    // Captures capitalised words joined by a space, " & " or " of ". From "Settings > Chain of
    // Custody shows" it takes "Chain of Custody" and stops at the lower-case word. A capitalised
    // word right after a tab's name would be captured with it and fail the lookup.
    const QRegularExpression named(QStringLiteral("Settings > ([A-Z][A-Za-z]*(?:(?: & | of | )[A-Z][A-Za-z]*)*)"));
    int seen = 0;
    for (const HelpSection& section : helpSections())
        for (auto match = named.globalMatch(section.searchText()); match.hasNext(); ++seen) {
            const QString tab = match.next().captured(1);
            EXPECT_TRUE(tabs.contains(tab)) << section.id.toStdString() << ": Settings > " << tab.toStdString();
        }
    // Without a lower bound the test would pass on a guide in which the pattern matched nothing.
    EXPECT_GE(seen, 5);
    const auto phones = std::ranges::find(helpSections(), QStringLiteral("phones"), &HelpSection::id);
    ASSERT_NE(phones, helpSections().end());
    EXPECT_EQ(phones->title, SettingsPage::title(SettingsPage::Tab::phones));
    const QString text = phones->searchText();
    // The asterisks are part of the text searched, so a control that is named but not set in bold
    // fails too.
    for (const char* control :
         {"**Let phones and tablets reach this computer**", "**Show Code**", "**Allow**", "**Remove**", "**Reset…**"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(control))) << control;
}

// The guide names, in bold, each control of the General settings as the window shows it, and names
// no control that the application does not have.
TEST(HelpContentTest, TheSettingsSectionDescribesTheGeneralTabAsItIs) {
    test::app();
    SettingsWindow window;
    const QWidget* general = window.findChild<QWidget*>(QStringLiteral("settings.pane.0"));
    ASSERT_TRUE(general);
    QStringList controls;
    // A combo box counts by its choices, so the guide has to name each entry in bold.
    for (const auto* box : general->findChildren<QComboBox*>())
        for (int index = 0; index < box->count(); ++index) controls << box->itemText(index);
    for (const auto* check : general->findChildren<QCheckBox*>())
        if (!check->text().isEmpty()) controls << check->text();
    for (const auto* button : general->findChildren<QPushButton*>())
        if (!button->text().isEmpty()) controls << button->text();
    // A toggle's caption is a separate label, so the first label found inside the row is read as
    // its name; each row must hold one.
    for (const auto* row : general->findChildren<SettingToggleRow*>()) controls << row->findChild<QLabel*>()->text();
    // The comparison with the guide proves nothing if the searches by type come back empty, which
    // a change of widget class in the pane could cause. Six is a floor, not the exact number.
    ASSERT_GE(controls.size(), 6) << controls.join(QStringLiteral(", ")).toStdString();
    const QString settings = helpSections()[16].searchText();
    for (const QString& control : controls)
        EXPECT_TRUE(settings.contains(QStringLiteral("**") + control + QStringLiteral("**"))) << control.toStdString();
    // The last entry has no asterisks, so it is refused in running text as well as in bold.
    for (const char* absent : {"**Show in menu bar**", "**Launch at Login**", "**Currency**", "menu bar icon"})
        EXPECT_FALSE(settings.contains(QString::fromUtf8(absent))) << absent;
    // What is not built here is said, with why.
    EXPECT_TRUE(settings.contains(QStringLiteral("There is no Launch at Login switch: Linux desktops")));
    EXPECT_TRUE(settings.contains(QStringLiteral("There is no currency setting:")));
    for (const HelpSection& section : helpSections())
        EXPECT_FALSE(section.searchText().contains(QStringLiteral("Import from iPhone"))) << section.id.toStdString();
}

TEST(HelpContentTest, SearchWords) {
    test::app();
    const auto ids = [](const char* query) {
        QStringList out;
        for (const HelpSection* s : visibleSections(QString::fromUtf8(query))) out << s->id;
        return out;
    };
    EXPECT_EQ(ids("").size(), 21);
    EXPECT_EQ(ids("   ").size(), 21);
    EXPECT_EQ(ids("RECIPE"), ids("recipe"));
    // Two empty lists would also be equal, so this shows that the comparison before it had
    // something to compare.
    EXPECT_FALSE(ids("recipe").isEmpty());
    // Two words anywhere in a section, in any order.
    EXPECT_EQ(ids("journal reverse"), ids("reverse journal"));
    EXPECT_TRUE(ids("journal reverse").contains(QStringLiteral("accounting")));
    EXPECT_FALSE(ids("journal reverse").contains(QStringLiteral("chat")));
    // Inside longer words: every section that says "Import".
    for (const HelpSection& s : helpSections())
        EXPECT_EQ(ids("port").contains(s.id), s.matches(QStringLiteral("port"))) << s.id.toStdString();
    // The loop only compares two answers from the guide's own code; this fixed case fails even if
    // both are wrong in the same way.
    EXPECT_TRUE(ids("port").contains(QStringLiteral("upload")));
    EXPECT_TRUE(ids("browserAgent").isEmpty()) << "ids are not searched";
    EXPECT_TRUE(ids("**").contains(QStringLiteral("home")));
    // A tab does not split; diacritics must match as typed.
    EXPECT_TRUE(ids("journal\treverse").isEmpty());
    EXPECT_TRUE(ids("caf\u00e9").isEmpty());
    // The unaccented word is found, so the empty result for the accented one comes from the accent
    // and not from a missing word.
    EXPECT_TRUE(ids("citation").contains(QStringLiteral("chat")));
    EXPECT_TRUE(ids("citati\u00f3n").isEmpty());
}

TEST(HelpPageTest, ContentsSearchAndNoResults) {
    test::app();
    HelpPage page({});
    page.resize(900, 700);
    page.show();
    auto* contents = page.findChild<QWidget*>(QStringLiteral("help.contents"));
    auto* none = page.findChild<QWidget*>(QStringLiteral("help.noResults"));
    ASSERT_TRUE(contents && none);
    const auto entries = page.findChildren<QPushButton*>(QStringLiteral("help.contents.entry"));
    ASSERT_EQ(entries.size(), 21);
    EXPECT_EQ(entries[7]->text(), QStringLiteral("Research Notebooks"));
    EXPECT_EQ(entries[8]->text(), QStringLiteral("Notebook Workspace"));
    const auto people = std::find_if(entries.begin(), entries.end(), [](QPushButton* entry) {
        return entry->text().startsWith(QStringLiteral("People"));
    });
    ASSERT_NE(people, entries.end());
    // Qt takes a single ampersand in a button's text as the mark of a shortcut key and does not
    // draw it as a character; doubled, it shows as one.
    EXPECT_EQ((*people)->text(), QStringLiteral("People && Organizations")) << "shown with its ampersand";
    EXPECT_TRUE(contents->isVisible());
    EXPECT_FALSE(none->isVisible());

    // Extra spaces and capitals must not matter: the query comes down to "mind" and "map". The
    // checks follow without a wait, so setting the text has to add the outstanding sections and
    // filter them before it returns.
    page.searchField()->setText(QStringLiteral("  Mind  Map "));
    EXPECT_FALSE(contents->isVisible());
    EXPECT_EQ(page.shownSections(), (QStringList{QStringLiteral("notebooks"), QStringLiteral("notebook-workspace")}));
    EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("help.section.notebook-workspace"))->isVisible());
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("help.section.home"))->isVisible());

    page.searchField()->setText(QStringLiteral(" zebra crossing "));
    EXPECT_TRUE(none->isVisible());
    // The search ignores the outer spaces but the message keeps them, hence the space inside each
    // curly quote. It is enough that one label in the view carries the text.
    bool named = false;
    for (auto* label : none->findChildren<QLabel*>())
        named = named || label->text().contains(QStringLiteral("\u201C zebra crossing \u201D"));
    EXPECT_TRUE(named) << "the query as typed";

    page.searchField()->clear();
    EXPECT_TRUE(contents->isVisible());
    EXPECT_EQ(page.shownSections().size(), 21);

    page.actions().find();
    // Qt gives keyboard focus only within the active window, and a test run may not get its window
    // activated; the last alternative lets the check pass then.
    EXPECT_TRUE(page.searchField()->hasFocus() || QApplication::focusWidget() == page.searchField() ||
                !page.isActiveWindow());
}

// The sections come in over several turns of the event loop; each is shown only once all of its
// text is in, never a section cut off partway.
TEST(HelpPageTest, WhileThePageFillsInEachSectionShownIsWhole) {
    test::app();
    HelpPage page({});
    page.resize(900, 700);
    page.show();
    // Gives nothing while the section's box does not exist or is hidden, otherwise the text of its
    // shown labels. Visibility is asked relative to the page, so the answer does not depend on the
    // page itself being on screen.
    const auto shownText = [&](const HelpSection& section) -> std::optional<QString> {
        auto* box = page.findChild<QWidget*>(QStringLiteral("help.section.") + section.id);
        if (!box || !box->isVisibleTo(&page)) return std::nullopt;
        QString text;
        for (auto* label : box->findChildren<QLabel*>(QStringLiteral("help.text")))
            if (label->isVisibleTo(&page)) text += QTextDocumentFragment::fromHtml(label->text()).toPlainText() + u'\n';
        return text;
    };
    QStringList cutOff;
    // The condition also does the checking: each pass records the shown sections whose text is
    // incomplete, so one seen cut off is remembered even if it is whole by the end.
    const bool filled = test::waitFor(
        [&] {
            int shown = 0;
            for (const HelpSection& section : helpSections()) {
                const std::optional<QString> text = shownText(section);
                if (!text) continue;
                ++shown;
                // The end of the section's text stands for the whole. The bold markers are
                // stripped because the labels show bold as formatting, not as asterisks.
                const QString last = section.blocks.back().strings.back();
                if (!text->contains(QString(last).remove(QStringLiteral("**"))) && !cutOff.contains(section.id))
                    cutOff << section.id;
            }
            return shown == static_cast<int>(helpSections().size());
        },
        60000);
    EXPECT_TRUE(filled) << "not every section was shown within a minute";
    EXPECT_TRUE(cutOff.isEmpty()) << "shown before their text was all in: " << cutOff.join(u' ').toStdString();
}

// A list's markers are muted in the appearance the page was made in and after each switch.
TEST(HelpPageTest, AListsMarkersTakeEachSwitch) {
    test::app();
    // Set before the page is made, so that the start does not depend on the appearance an earlier
    // test left in force.
    AppAppearances::apply(AppAppearance::light);
    HelpPage page({});
    page.resize(900, 700);
    page.show();
    QLabel* list = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (auto* label : page.findChildren<QLabel*>(QStringLiteral("help.text")))
                if (label->isVisibleTo(&page) && label->text().contains(QStringLiteral("\u2022"))) list = label;
            return list != nullptr;
        },
        10000))
        << "no list shown";
    test::expectSheetsFollowEachSwitch({test::ThemedSheet::drawn("a list's markers", list, &Theme::mutedForeground)});
}

TEST(HelpPageTest, AContentsEntryBringsItsSectionToTheTop) {
    test::app();
    HelpPage page({});
    page.resize(900, 700);
    page.show();
    auto* bar = page.findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_TRUE(test::waitFor([&] { return bar->maximum() > 0; }, 3000));
    page.scrollToSection(QStringLiteral("settings"));
    ASSERT_TRUE(test::waitFor(
        [&] {
            auto* section = page.findChild<QWidget*>(QStringLiteral("help.section.settings"));
            // A section near the end cannot reach the top, as the bar stops at its maximum: for a
            // section at 5000 and a maximum of 4600, the bar must stand at 4600. Both are read
            // anew on each pass because they can move while the layout settles.
            return std::min(section->mapTo(page.findChild<QScrollArea*>()->widget(), QPoint()).y(), bar->maximum()) ==
                   bar->value();
        },
        3000));
}

TEST(HelpPageTest, TheTourButtonReplaysTheTour) {
    test::app();
    int replays = 0;
    HelpPage page([&replays] { ++replays; });
    // click() runs the connected handler before it returns, so the count can be checked without a
    // wait, and the page need not be shown.
    page.findChild<QPushButton*>(QStringLiteral("help.tour"))->click();
    EXPECT_EQ(replays, 1);
    // Without a tour to replay the button is not offered.
    HelpPage without({});
    EXPECT_FALSE(without.findChild<QPushButton*>(QStringLiteral("help.tour"))->isEnabled());
}

// The guide's Phone & Tablet section as a person sees it, into QOR_SHOTS.
class HelpScreens : public test::PageScreens<::testing::Test> {};

TEST_F(HelpScreens, ThePhoneAndTabletSection) {
    test::app();
    HelpPage page({});
    page.resize(1000, 760);
    page.show();
    auto* bar = page.findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_TRUE(test::waitFor([&] { return bar->maximum() > 0; }, 3000));
    page.searchField()->setText(QStringLiteral("tailscale"));
    // The query is a word expected in the phones section alone, so the picture holds no other
    // section. Waiting for the exact list also fails the test if another section starts to use the
    // word.
    ASSERT_TRUE(test::waitFor([&] { return page.shownSections() == QStringList{QStringLiteral("phones")}; }, 3000));
    shootThree(&page, QStringLiteral("help-phone-and-tablet"));
}

} // namespace
} // namespace qor
