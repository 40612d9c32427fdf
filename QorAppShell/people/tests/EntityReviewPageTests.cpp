// The review page over a real library whose names the scripted inference service read from the
// documents' pages: merge and keep separate undone from the banner and from the Edit menu (the
// stored decisions checked), a group merged under a chosen name, keys working down a shrinking
// list, the decided tabs, and a locked library refusing a decision.
// First: it includes headers with a field named "slots" before any Qt header.
#include "people/tests/PeopleLibraryTest.h"

#include "people/EntityBulkToolbar.h"
#include "people/EntityChip.h"
#include "people/EntityGroupRow.h"
#include "people/EntityProfileView.h"
#include "people/EntityReviewPage.h"
#include "people/EntityReviewRow.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "guitesting/TestSupport.h"
#include "guitesting/WholeControls.h"

#include <theme/Theme.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace qor::test::reviewpage {
namespace {

// The page is created inside the window's central widget, so this class holds it by plain pointer
// and never deletes it. Every test calls openPage before it touches page.
class EntityReviewPageTest : public PeopleLibraryTest {
protected:
    // Matching goes on after the page is shown, so this waits up to 10 seconds for matched() to
    // hold a value. Tests can then read groups, pairs and rows at once.
    EntityReviewPage* openPage() {
        page = new EntityReviewPage(
            store, [this](std::int64_t id) { opened.push_back(id); }, window->centralWidget());
        window->resize(900, 700);
        window->show();
        page->resize(880, 680);
        page->show();
        EXPECT_TRUE(waitFor([&] { return page->matched().has_value(); }, 10000));
        return page;
    }

    // Picks the rows of one type with qobject_cast, in the page's own order. The pointers go stale
    // when the list changes, so tests ask again after a decision and copy a pair they need later.
    template <class Row>
    std::vector<Row*> rowsOf() {
        std::vector<Row*> found;
        for (EntityRowFrame* r : page->rows())
            if (auto* row = qobject_cast<Row*>(r)) found.push_back(row);
        return found;
    }

    // Sends the key press straight to the pending list, so the result doesn't depend on which
    // widget has the focus. The handler has run by the time this returns; no key release follows.
    void press(int key, const QString& text = {}) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(page->pendingList(), &down);
    }

    EntityReviewPage* page = nullptr;
};

// An empty tab says so in one block: its icon, title and text stay together however tall the page.
TEST_F(EntityReviewPageTest, AnEmptyTabKeepsItsTitleAndTextTogether) {
    openPage();
    page->select(EntityReviewPage::Status::merged);
    // The taller height is the one with room to spare, where a layout could pull the labels apart.
    for (int height : {500, 900}) {
        page->resize(880, height);
        QWidget* empty = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                // Looked up afresh in each round of the wait, since the widget may not exist yet
                // or may still be hidden.
                empty = page->findChild<QWidget*>(QStringLiteral("emptyState"));
                return empty && empty->isVisible();
            },
            20000));
        // Lets the layout work left by the resize finish before the labels are measured.
        QApplication::processEvents();
        EXPECT_EQ(stretchedLabels(empty), QStringList()) << "at " << height;
    }
}

// The arrow that merges under a chosen name is drawn in the appearance shown, also after a switch.
TEST_F(EntityReviewPageTest, TheMergeAsArrowFollowsTheAppearance) {
    openPage();
    QToolButton* arrow = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            // The buttons are told apart by the end of their object name. There is no break, so
            // the last visible match is taken.
            for (QToolButton* button : page->findChildren<QToolButton*>())
                if (button->objectName().endsWith(QStringLiteral(".mergeAs")) && button->isVisible()) arrow = button;
            return arrow != nullptr;
        },
        20000));
    // Dark and then light means at least one real switch, whichever appearance the test started
    // in.
    for (AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        QApplication::processEvents();
        const QImage drawn = arrow->icon().pixmap(16, 16).toImage();
        // The background is read after the switch, so an arrow still drawn for the previous
        // appearance would be measured against the new background.
        EXPECT_GE(strongestContrast(drawn, drawn.rect(), Theme::background()), 3.0)
            << (appearance == AppAppearance::dark ? "dark" : "light");
    }
}

// The rows' muted and marked texts and a pair's chevron are drawn in their tones, in the appearance
// the page was made in and after each switch.
TEST_F(EntityReviewPageTest, TheRowsAreDrawnInTheirTonesAcrossSwitches) {
    // Fixes the appearance the page is made in, so that the colours set at construction are tested
    // as well as those set by a switch.
    AppAppearances::apply(AppAppearance::light);
    openPage();
    const std::vector<EntityGroupRow*> groups = rowsOf<EntityGroupRow>();
    const std::vector<EntityReviewRow*> pairs = rowsOf<EntityReviewRow>();
    ASSERT_FALSE(groups.empty()) << "no group to review";
    ASSERT_FALSE(pairs.empty()) << "no pair to review";
    QWidget* count = nullptr;
    // The label begins with a number, so it is recognised by the end of its text.
    for (QLabel* label : groups.front()->findChildren<QLabel*>())
        if (label->text().endsWith(QStringLiteral("names that may be one"))) count = label;
    QWidget* kept = nullptr;
    // A group holds a mark of this name for more than the kept name, so the visible one is wanted.
    // isVisibleTo asks about the state relative to the page and doesn't need the window to be on
    // screen.
    for (QWidget* mark : groups.front()->findChildren<QWidget*>(QStringLiteral("entityGroup.kept")))
        if (mark->isVisibleTo(page)) kept = mark;
    // The tones are passed as functions, not as colours, so that they can be read again in the
    // appearance then shown.
    test::expectSheetsFollowEachSwitch({
        test::ThemedSheet::drawn("the group's count", count, &Theme::mutedForeground),
        test::ThemedSheet::drawn("the name kept", kept, &Theme::success),
        test::ThemedSheet::drawn("a pair's chevron", pairs.front()->chevron(), &Theme::mutedForeground),
    });
}

TEST_F(EntityReviewPageTest, ThePeopleAndOrganisationsReadAreSuggestedAsAGroupAndAPair) {
    openPage();
    const auto groups = page->groups();
    ASSERT_EQ(groups.size(), 2u);
    std::vector<std::size_t> sizes;
    for (const auto& g : groups) sizes.push_back(g.members.size());
    // Sorted because the order of the groups isn't part of what is checked. The group of three
    // names becomes the one group row, and the group of two is shown as a pair row.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(rowsOf<EntityGroupRow>().size(), 1u);
    ASSERT_EQ(rowsOf<EntityReviewRow>().size(), 1u);
    const EntitySuggestion& pair = rowsOf<EntityReviewRow>().front()->pair();
    EXPECT_EQ(pair.one.kind, EntityKind::organization);
    // The number on the tab counts the suggested pairs in matched(), not the rows on the page.
    EXPECT_EQ(page->tab(EntityReviewPage::Status::pending)->text(),
              QStringLiteral("Pending (%1)").arg(page->matched()->size()));
    ASSERT_NE(page->bulkToolbar(), nullptr);
}

TEST_F(EntityReviewPageTest, AMergeIsStoredAndUndoneFromTheBanner) {
    openPage();
    auto pairRow = rowsOf<EntityReviewRow>().front();
    // A copy, because the row leaves the page once the merge is stored while its names and ids are
    // still needed below.
    const EntitySuggestion pair = pairRow->pair();
    pairRow->findChild<QPushButton*>(QStringLiteral("entityReview.merge"))->click();
    ASSERT_TRUE(settles([&] { return page->done().has_value(); }));
    // The ids come from ordered(), so the expected text doesn't depend on which name the row holds
    // as one. A stored row reads first id, second id, then 1 for a merge or 0 for keeping
    // separate.
    const EntityDecision stored = EntityDecision::ordered(pair.one.id(), pair.other.id(), true);
    EXPECT_EQ(storedDecisions(), (std::vector<std::string>{stored.first + "|" + stored.second + "|1"}));
    const QString text = QStringLiteral("Merged \u201C%1\u201D and \u201C%2\u201D.")
                             .arg(QString::fromStdString(pair.one.name), QString::fromStdString(pair.other.name));
    EXPECT_EQ(page->done()->text, text);
    EXPECT_EQ(lastAnnouncement(), text);
    EXPECT_EQ(undoStack->undoText(), "Merge");
    // Waits for the reload as well as for the row to go, so that the undo starts from a page at
    // rest.
    ASSERT_TRUE(
        settles([&] { return rowsOf<EntityReviewRow>().empty() && page->load() == EntityReviewPage::Load::loaded; }));

    page->bannerUndo()->click();
    ASSERT_TRUE(settles([&] { return !page->done().has_value(); }));
    EXPECT_TRUE(storedDecisions().empty());
    EXPECT_EQ(lastAnnouncement(), "Undone");
    EXPECT_FALSE(undoStack->canUndo()); // nothing left for the Edit menu to undo again
    EXPECT_FALSE(undoStack->canRedo());
    // With its decision gone from the library the pair is suggested again.
    EXPECT_TRUE(settles([&] { return rowsOf<EntityReviewRow>().size() == 1; }));
}

TEST_F(EntityReviewPageTest, AKeepSeparateIsUndoneFromTheEditMenuWithoutARedo) {
    openPage();
    const EntitySuggestion pair = rowsOf<EntityReviewRow>().front()->pair();
    rowsOf<EntityReviewRow>().front()->findChild<QPushButton*>(QStringLiteral("entityReview.keepSeparate"))->click();
    ASSERT_TRUE(settles([&] { return page->done().has_value(); }));
    EXPECT_EQ(storedDecisions().size(), 1u);
    EXPECT_TRUE(storedDecisions().front().ends_with("|0"));
    EXPECT_EQ(undoStack->undoText(), "Keep Separate");
    // The banner can be up before the decided lists are read again, so this waits for the list of
    // pairs kept separate, which decided(false) returns.
    ASSERT_TRUE(settles([&] { return page->decided(false).size() == 1; }));
    page->select(EntityReviewPage::Status::separate);
    EXPECT_FALSE(page->done().has_value()); // picking a tab hides the banner
    EXPECT_EQ(page->findChildren<QPushButton*>(QStringLiteral("entityReview.decidedUndo")).size(), 1);

    // The command is off the redo side at once, while the stored decision is removed later; hence
    // the wait after the redo check.
    undoStack->undo();
    EXPECT_FALSE(undoStack->canRedo());
    ASSERT_TRUE(settles([&] { return storedDecisions().empty() && page->decided(false).empty(); }));
    // Zero means the command has left the stack, not merely been stepped back over.
    EXPECT_EQ(undoStack->count(), 0);
    page->select(EntityReviewPage::Status::pending);
    EXPECT_TRUE(settles([&] { return rowsOf<EntityReviewRow>().size() == 1; }));
    EXPECT_EQ(rowsOf<EntityReviewRow>().front()->pair().id(), pair.id());
}

TEST_F(EntityReviewPageTest, AGroupMergesUnderTheChosenNameAndTheKeysFollowTheShrinkingList) {
    openPage();
    ASSERT_EQ(page->rows().size(), 2u);
    // The order of the two rows isn't fixed, so the group is found by its class name, which Qt
    // reports with its namespace. The same index then serves rows() and shownGroups().
    const int groupIndex = page->rows()[0]->inherits("qor::EntityGroupRow") ? 0 : 1;
    // Copied, since the merge below takes the group off the page.
    const EntityMatchGroup group = page->shownGroups()[std::size_t(groupIndex)];
    page->selectRow(groupIndex);
    EXPECT_TRUE(page->rows()[std::size_t(groupIndex)]->isSelected());
    // Unticking all but one name takes the merge away from the menus; keep separate stays.
    page->setTicked(group, {group.members.front().id()});
    EXPECT_EQ(page->pageActions(page->shownGroups()).size(), 1);
    // With one name ticked the key must end in a message and leave the library unchanged.
    press(Qt::Key_M, "m");
    EXPECT_EQ(page->failure(), "Tick at least two names to merge.");
    EXPECT_TRUE(storedDecisions().empty());

    page->setTicked(group, {group.members[0].id(), group.members[1].id(), group.members[2].id()});
    const EntityItem chosen = group.members[2];
    page->mergeTicked(group, page->tickedKeys(group), chosen);
    ASSERT_TRUE(settles([&] { return page->done().has_value(); }));
    EXPECT_EQ(page->done()->text,
              QStringLiteral("Merged 3 names into \u201C%1\u201D.").arg(QString::fromStdString(chosen.name)));
    // Three names need two decisions, each tying the chosen name to one of the others. With A, B
    // and C merged into C, the rows are A with C and B with C, and none for A with B.
    const auto stored = storedDecisions();
    ASSERT_EQ(stored.size(), 2u);
    for (const std::string& row : stored) EXPECT_NE(row.find(chosen.id()), std::string::npos) << row;
    // The merged group leaves; the selection moves onto the one row left.
    ASSERT_TRUE(settles([&] { return page->rows().size() == 1 && page->load() == EntityReviewPage::Load::loaded; }));
    // One row is left, so index 0 is the one valid selection, wherever the group stood before.
    // Down then has nowhere to go and must leave it there.
    EXPECT_EQ(page->selected(), 0);
    EXPECT_TRUE(page->rows()[0]->isSelected());
    press(Qt::Key_Down);
    EXPECT_EQ(page->selected(), 0);
    press(Qt::Key_Tab);
    // Return opens a profile from the selected row. Its back button names the list it leads back
    // to, and a click on it clears profile().
    press(Qt::Key_Return);
    ASSERT_TRUE(page->profile().has_value());
    ASSERT_NE(page->profileView(), nullptr);
    EXPECT_EQ(page->profileView()->backButton()->text(), "Possible Matches");
    page->profileView()->backButton()->click();
    EXPECT_FALSE(page->profile().has_value());
}

TEST_F(EntityReviewPageTest, ALockedLibraryRefusesTheDecisionAndKeepsThePair) {
    openPage();
    const EntitySuggestion pair = rowsOf<EntityReviewRow>().front()->pair();
    // The spy is set up before the library is closed, so the signal can't be missed.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    page->decide({pair}, true);
    ASSERT_TRUE(settles([&] { return page->failure().has_value(); }));
    EXPECT_EQ(*page->failure(), "The decision couldn't be saved: The library is locked. Try again.");
    EXPECT_FALSE(page->done().has_value());
    EXPECT_FALSE(undoStack->canUndo());
    bool still = false;
    // The pair is looked up by id: a refused decision must not take it off the list.
    for (const auto& s : *page->matched()) still = still || s.id() == pair.id();
    EXPECT_TRUE(still);
    // AppTasks is shared by the whole process, so the library is opened again before the test
    // ends.
    AppTasks::shared().openLibrary(store);
}

} // namespace
} // namespace qor::test::reviewpage
