// The entities page over the real library the scripted service read: cards by kind and search with
// their empty states and count line, the grid's keys opening a profile and the way back keeping
// the filters, and a decision on a suggested pair undone from the Edit menu or refused by a locked
// library.
// First: it includes headers with a field named "slots" before any Qt header.
#include "people/tests/PeopleLibraryTest.h"

#include "people/EntitiesPage.h"
#include "people/EntityCardGrid.h"
#include "people/EntityChip.h"
#include "people/EntityProfileView.h"
#include "states/EmptyState.h"

#include "appearance/Announce.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace qor::test::entitiespage {
namespace {

class EntitiesPageTest : public PeopleLibraryTest {
protected:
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

    QStringList cardNames() const {
        QStringList names;
        for (const EntityItem& item : page->grid()->cards()->items()) names << QString::fromStdString(item.name);
        return names;
    }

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
    page->searchField()->setText("  moss\t");
    QStringList moss = cardNames();
    moss.sort();
    EXPECT_EQ(moss, (QStringList{"Bob Moss", "Rob Moss", "Robert Moss"}));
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
    EXPECT_EQ(page->grid()->cursor(), page->grid()->cards()->items().front().id());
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
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(page->chip(EntityKind::person)->isActive());
    EXPECT_EQ(cardNames().size(), 4);
}

TEST_F(EntitiesPageTest, ADecisionOnASuggestedPairIsUndoneFromTheEditMenu) {
    openPage();
    std::vector<EntityItem> northwind;
    for (const EntityItem& item : page->filtered())
        if (item.name.starts_with("Northwind")) northwind.push_back(item);
    ASSERT_EQ(northwind.size(), 2u);
    page->decide({northwind[0], northwind[1], 0.81, std::nullopt}, true);
    ASSERT_TRUE(waitFor([&] { return undoStack->canUndo(); }, 5000));
    EXPECT_EQ(storedDecisions().size(), 1u);
    EXPECT_EQ(lastAnnouncement(),
              QStringLiteral("Merged \u201C%1\u201D and \u201C%2\u201D.")
                  .arg(QString::fromStdString(northwind[0].name), QString::fromStdString(northwind[1].name)));
    EXPECT_EQ(undoStack->undoText(), "Merge");
    EXPECT_TRUE(waitFor([&] { return page->filtered().size() == 6; }, 5000)); // the two are one now
    undoStack->undo();
    EXPECT_FALSE(undoStack->canRedo());
    EXPECT_TRUE(waitFor([&] { return storedDecisions().empty() && page->filtered().size() == 7; }, 5000));

    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(5000));
    page->decide({northwind[0], northwind[1], 0.81, std::nullopt}, false);
    ASSERT_TRUE(waitFor([&] { return page->failure().has_value(); }, 5000));
    EXPECT_EQ(*page->failure(), "The decision couldn't be saved: The library is locked. Try again.");
    auto* alert = page->findChild<QMessageBox*>(QStringLiteral("entities.alert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Couldn't save");
    alert->accept();
    EXPECT_TRUE(waitFor([&] { return !page->failure().has_value(); }));
    AppTasks::shared().openLibrary(store);
}

} // namespace
} // namespace qor::test::entitiespage
