// The entities page over the real library the scripted service read: cards by kind and search with
// their empty states and count line, the grid's keys opening a profile and the way back keeping
// the filters, and a decision on a suggested pair undone from the Edit menu or refused by a locked
// library.
// First: it includes headers with a field named "slots" before any Qt header.
#include "people/tests/PeopleLibraryTest.h"
#include "store/cards/EntityNameStore.h"

#include "people/EntitiesPage.h"
#include "people/EntityActions.h"
#include "people/EntityCardGrid.h"
#include "people/EntityChip.h"
#include "people/EntityProfileView.h"
#include "states/EmptyState.h"

#include "appearance/Announce.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace qor::test::entitiespage {
namespace {

// Drives an EntitiesPage over the fixture's library store the way a person would, through chips,
// the search field, keys and dialogs, then reads back the labels, the items and the undo stack. A
// decision or edit is written in the background and the page reads again afterwards, so the tests
// wait with waitFor before they check a result or take the next step. The profile view can be
// replaced by such a reading and is therefore fetched from the page again after a change. The open
// and close callbacks given to the page record what it asked of its owner.
class EntitiesPageTest : public PeopleLibraryTest {
protected:
    // A plain EXPECT, because an ASSERT cannot return from a function with a result: a page that
    // fails to load is reported and still handed back.
    EntitiesPage* openPage() {
        page = new EntitiesPage(
            store, [this](std::int64_t id) { opened.push_back(id); }, std::nullopt, [this] { ++closes; },
            window->centralWidget());
        window->resize(1000, 760);
        window->show();
        page->resize(980, 740);
        page->show();
        EXPECT_TRUE(waitFor([&] { return page->load() == EntitiesPage::Load::loaded; }, 10000));
        return page;
    }

    // The names come in the grid's own order, so a test that does not care about the order sorts
    // them first.
    QStringList cardNames() const {
        QStringList names;
        for (const EntityItem& item : page->grid()->cards()->items()) names << QString::fromStdString(item.name);
        return names;
    }

    // isVisibleTo leaves out labels hidden inside the page, so the text of an empty state that is
    // not showing cannot satisfy a check.
    QStringList labels() const {
        QStringList texts;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page)) texts << label->text();
        return texts;
    }

    EntitiesPage* page = nullptr;
    int closes = 0;
};

TEST_F(EntitiesPageTest, CardsFollowTheKindAndTheSearchWithTheirEmptyStates) {
    openPage();
    EXPECT_EQ(page->countLine()->text(), "Showing 7 of 7");
    EXPECT_FALSE(page->showMoreButton()->isVisible());
    page->chip(EntityKind::person)->click();
    EXPECT_TRUE(page->chip(EntityKind::person)->isActive());
    EXPECT_EQ(page->countLine()->text(), "Showing 4 of 4");
    // Spaces and a tab around the word must not spoil the match, and the person chip still
    // applies.
    page->searchField()->setText("  moss\t");
    QStringList moss = cardNames();
    moss.sort();
    EXPECT_EQ(moss, (QStringList{"Bob Moss", "Rob Moss", "Robert Moss"}));
    // Upper case Ë has to find lower case ë, so the folding of case must reach beyond ASCII.
    page->searchField()->setText("ZOË");
    EXPECT_EQ(cardNames(), QStringList{"Zoë Quist"});
    page->searchField()->setText("Kestrel");
    EXPECT_TRUE(labels().contains("No matches"));
    EXPECT_TRUE(labels().contains("No name here contains \u201CKestrel\u201D."));
    QPushButton* clear = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == "Clear Search" && b->isVisibleTo(page)) clear = b;
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    // Clearing the search leaves the person chip on, so 4 names come back and not 7.
    EXPECT_EQ(cardNames().size(), 4);
    page->chip(EntityKind::place)->click();
    EXPECT_TRUE(labels().contains("No places yet"));
    EXPECT_TRUE(
        labels().contains("Import a few documents and the places they name appear here, with their documents."));
}

TEST_F(EntitiesPageTest, TheGridKeysOpenAProfileAndTheWayBackKeepsTheFilters) {
    openPage();
    page->chip(EntityKind::person)->click();
    page->grid()->setFocus();
    ASSERT_TRUE(waitFor([&] { return page->grid()->hasFocus(); }));
    // Taking the focus puts the cursor on the first card before a key is pressed.
    EXPECT_EQ(page->grid()->cursor(), page->grid()->cards()->items().front().id());
    // Typing a letter jumps to a name that starts with it; the cursor holds the entity's
    // lower-case key, not its position.
    QTest::keyClick(page->grid(), Qt::Key_Z);
    ASSERT_TRUE(page->grid()->cursor());
    EXPECT_EQ(*page->grid()->cursor(), "person:zoë quist");
    QTest::keyClick(page->grid(), Qt::Key_Return);
    ASSERT_TRUE(page->selected().has_value());
    ASSERT_NE(page->profileView(), nullptr);
    EXPECT_EQ(page->profileView()->entity().name, "Zoë Quist");
    EXPECT_EQ(page->profileView()->backButton()->text(), "All People");
    page->profileView()->backButton()->click();
    EXPECT_FALSE(page->selected().has_value());
    // The way back reports to the owner through the close callback, once.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(page->chip(EntityKind::person)->isActive());
    EXPECT_EQ(cardNames().size(), 4);
}

TEST_F(EntitiesPageTest, ADecisionOnASuggestedPairIsUndoneFromTheEditMenu) {
    openPage();
    // Kept by value, because the page's own list changes with the merge and both items are needed
    // again after it.
    std::vector<EntityItem> northwind;
    for (const EntityItem& item : page->filtered())
        if (item.name.starts_with("Northwind")) northwind.push_back(item);
    ASSERT_EQ(northwind.size(), 2u);
    page->decide({northwind[0], northwind[1], 0.81, std::nullopt}, true);
    // The undo step appears once the decision has been written, so the stored row can be checked
    // straight after this wait.
    ASSERT_TRUE(waitFor([&] { return undoStack->canUndo(); }, 5000));
    EXPECT_EQ(storedDecisions().size(), 1u);
    EXPECT_EQ(lastAnnouncement(),
              QStringLiteral("Merged \u201C%1\u201D and \u201C%2\u201D.")
                  .arg(QString::fromStdString(northwind[0].name), QString::fromStdString(northwind[1].name)));
    EXPECT_EQ(undoStack->undoText(), "Merge");
    EXPECT_TRUE(waitFor([&] { return page->filtered().size() == 6; }, 5000)); // the two are one now
    undoStack->undo();
    // Undoing a decision leaves nothing to redo, unlike a rename, which can be redone.
    EXPECT_FALSE(undoStack->canRedo());
    EXPECT_TRUE(waitFor([&] { return storedDecisions().empty() && page->filtered().size() == 7; }, 5000));

    // The spy has to exist before the library is closed, or the signal could be missed.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    // The decision is refused because no library is open; the page keeps the reason in failure()
    // and shows it in an alert.
    page->decide({northwind[0], northwind[1], 0.81, std::nullopt}, false);
    ASSERT_TRUE(waitFor([&] { return page->failure().has_value(); }, 5000));
    EXPECT_EQ(*page->failure(), "The decision couldn't be saved: The library is locked. Try again.");
    auto* alert = page->findChild<QMessageBox*>(QStringLiteral("entities.alert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Couldn't save");
    alert->accept();
    // Dismissing the alert is what clears the failure.
    EXPECT_TRUE(waitFor([&] { return !page->failure().has_value(); }));
    // AppTasks is shared by the whole process, so the library is opened again before the test
    // ends.
    AppTasks::shared().openLibrary(store);
}

TEST_F(EntitiesPageTest, RenameConfirmAndRemoveWithTheirUndoAndRemovalOutlastsReadingAgain) {
    openPage();
    page->chip(EntityKind::person)->click();
    page->select("person:zoë quist");
    ASSERT_NE(page->profileView(), nullptr);
    EntityActions* actions = page->profileView()->actions();
    ASSERT_NE(actions, nullptr);
    actions->openRename();
    ASSERT_NE(actions->renameDialog(), nullptr);
    EXPECT_EQ(actions->renameDialog()->windowTitle(), "Rename Zoë Quist");
    // Line breaks alone are no name: the store would drop it, so it cannot be sent.
    for (const QString& blank : {QString("\n\n"), QString(" \t "), QString()}) {
        actions->nameField()->setText(blank);
        EXPECT_FALSE(actions->renameButton()->isEnabled()) << blank.toStdString();
    }
    // The blanks and the line break around the name are dropped before it is stored.
    actions->nameField()->setText("  Zoë Quist-Berg \n");
    actions->renameButton()->click();
    // Looks the view up on each try and allows for none, since the page may be replacing it while
    // it reads.
    const auto nameIs = [&](const std::string& name) {
        return waitFor([&] { return page->profileView() && page->profileView()->entity().name == name; }, 5000);
    };
    ASSERT_TRUE(nameIs("Zoë Quist-Berg"));
    EXPECT_EQ(undoStack->undoText(), "Rename");
    undoStack->undo();
    ASSERT_TRUE(nameIs("Zoë Quist"));
    undoStack->redo();
    ASSERT_TRUE(nameIs("Zoë Quist-Berg"));

    // The actions are fetched anew rather than reused from above, since the rename may have
    // brought a new profile view.
    page->profileView()->actions()->setConfirmed(true);
    ASSERT_TRUE(waitFor([&] { return page->profileView() && page->profileView()->entity().confirmed; }, 5000));
    EXPECT_EQ(undoStack->undoText(), "Confirm");
    undoStack->undo();
    ASSERT_TRUE(waitFor([&] { return page->profileView() && !page->profileView()->entity().confirmed; }, 5000));

    const int steps = undoStack->count();
    page->profileView()->actions()->openRemove();
    QMessageBox* ask = page->profileView()->actions()->removeDialog();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->windowTitle(), "Remove Zoë Quist-Berg?");
    for (QAbstractButton* b : ask->buttons())
        if (b->text() == "Remove") b->click();
    // Removing the entity also closes its profile, and 3 of the 4 people remain.
    ASSERT_TRUE(waitFor([&] { return !page->selected().has_value() && page->filtered().size() == 3; }, 5000));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(undoStack->count(), steps); // no undo for a removal
    // Reading a document again could bring the removed name back if the removal were not
    // remembered.
    readPeople({ids[2]});
    page->reload();
    ASSERT_TRUE(waitFor([&] { return page->load() == EntitiesPage::Load::loaded; }, 5000));
    // A fixed wait, because the count is 3 already: waitFor would pass at once and miss a name
    // that came back late.
    QTest::qWait(200);
    EXPECT_EQ(page->filtered().size(), 3u);
}

TEST_F(EntitiesPageTest, ARenameOfAMergedPersonWritesAllItsRowsOrNone) {
    // The merge is stored before the page opens, so one item stands for two rows of the entities
    // table.
    store->entityNames().recordEntityDecision(EntityDecision::ordered("person:robert moss", "person:bob moss", true));
    openPage();
    // The list stays in a local because moss points into it.
    const std::vector<EntityItem> items = page->filtered();
    const EntityItem* moss = EntityItem::item("person:bob moss", items);
    ASSERT_NE(moss, nullptr);
    ASSERT_EQ(moss->graphIDs.size(), 2u);
    // The trigger below refuses this last row, so an update in the order of the ids has already
    // changed the first one when it fails.
    const std::int64_t last = *moss->graphIDs.rbegin();
    const auto names = [&] {
        std::vector<std::string> found;
        store->database().withConnection([&](const SQLConnection& c) {
            for (const std::int64_t id : moss->graphIDs)
                found.push_back(
                    c.query("SELECT name FROM entities WHERE id = ?1", {id})[0][0].textValue().value_or(""));
        });
        return found;
    };
    const auto before = names();
    // A TEMP trigger exists just for the connection that creates it, so the rename has to run on
    // this same connection to meet it.
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF name ON entities WHEN NEW.id = " + std::to_string(last) +
                      " BEGIN SELECT RAISE(ABORT, 'refused'); END",
                  {});
    });
    EXPECT_ANY_THROW(EntityActions::applyName(*store, *moss, "R. Moss"));
    EXPECT_EQ(names(), before); // the first row did not keep the new name
    store->database().withConnection([&](const SQLConnection& c) { c.execute("DROP TRIGGER refuse", {}); });
    // With the trigger gone the same call succeeds and both rows take the name.
    EntityActions::applyName(*store, *moss, "R. Moss");
    EXPECT_EQ(names(), (std::vector<std::string>{"R. Moss", "R. Moss"}));
}

} // namespace
} // namespace qor::test::entitiespage
