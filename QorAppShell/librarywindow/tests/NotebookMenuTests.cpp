// The "Add to Notebook" menu of the document menu against a real library: ticks from the store,
// what a choice reports, adding within the notebook limit, removing, and naming a new notebook.

#include "appcore/AppTasks.h"
#include "library/DocumentMenu.h"
#include "library/ImportQueueModel.h"
#include "sheets/NameSheet.h"
#include "library/NotebookMenu.h"
#include "guitesting/OpenedLibraryTest.h"
#include "guitesting/TestSupport.h"

#include <documents/ImportBatch.h>
#include <store/ImportStore.h>
#include <store/records/NotebookStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>
#include <pipeline/SampleLibrary.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Adds the six samples to the opened library and keeps their ids in the order of the library rows.
// The tests use these ids both to build notebooks directly in the store and to drive the menu.
class NotebookMenuTest : public test::OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        ASSERT_EQ(SampleLibrary::add(*store, SampleLibrary::Form::tagged), 6);
        for (const LibraryRow& row : store->rows().libraryRows()) ids.push_back(row.id);
    }
    // The loaded menu's items as "name" or "name ✓", then "—" for the divider.
    static QStringList shown(NotebookMenu& menu) {
        // The menu fills itself in the background, so its actions may be read only once it has
        // loaded.
        EXPECT_TRUE(test::waitFor([&] { return menu.loaded(); }, 5000));
        QStringList items;
        for (QAction* action : menu.actions())
            items << (action->isSeparator() ? QStringLiteral("\u2014")
                                            : action->text() + (action->isChecked() ? QStringLiteral(" \u2713") : ""));
        return items;
    }
    // A notebook holding the documents.
    std::int64_t notebookWith(const std::string& name, std::vector<std::int64_t> documents) {
        // Goes straight to the store, so the notebooks exist before a menu asks for them.
        const std::int64_t id = store->notebooks().createNotebook(name);
        store->notebooks().addNotebookSources(documents, id);
        return id;
    }

    std::vector<std::int64_t> ids;
};

TEST_F(NotebookMenuTest, TicksFollowTheStoreAndAChoiceReportsTheTickItShowed) {
    {
        // Without notebooks only the divider and the entry for a new one remain.
        NotebookMenu empty({ids[0]}, [](const auto&, bool) {});
        EXPECT_EQ(shown(empty), (QStringList{"\u2014", "New Notebook\u2026"}));
    }
    const std::int64_t all = notebookWith("Taxes 2025", {ids[0], ids[1]});
    // Holds one of the two documents the menu is opened for, so it gets no tick: a tick means that
    // the notebook holds all of them. Created second, it is listed first.
    notebookWith("  Half", {ids[0]});
    std::vector<std::pair<std::optional<std::int64_t>, bool>> picks;
    // The callback gets no notebook when the entry for a new one is chosen, and the flag passes on
    // the tick that the item showed.
    NotebookMenu menu({ids[0], ids[1]}, [&](const std::optional<Notebook>& notebook, bool holdsAll) {
        picks.emplace_back(notebook ? std::optional(notebook->id) : std::nullopt, holdsAll);
    });
    // Most recently changed first; the stored name as it is.
    EXPECT_EQ(shown(menu), (QStringList{"  Half", "Taxes 2025 \u2713", "\u2014", "New Notebook\u2026"}));
    // Index 1 is the ticked notebook; index 3 below is the new-notebook entry, as the divider
    // takes index 2.
    menu.actions()[1]->trigger();
    EXPECT_TRUE(menu.actions()[1]->isChecked()) << "the menu does not untick by itself";
    menu.actions()[3]->trigger();
    ASSERT_EQ(picks.size(), 2u);
    // True is the state before the choice, which is how the receiver can tell removing from
    // adding.
    EXPECT_EQ(picks[0], std::make_pair(std::optional(all), true));
    EXPECT_EQ(picks[1], std::make_pair(std::optional<std::int64_t>(), false));

    // "Holds all of them" would be true of any notebook when there are no documents, so this case
    // has to be ruled out separately.
    NotebookMenu none({}, [](const auto&, bool) {});
    EXPECT_FALSE(shown(none).contains(QStringLiteral("Taxes 2025 \u2713"))) << "no documents tick nothing";
}

TEST_F(NotebookMenuTest, AddingCountsOnlyNewDocumentsAndStopsAtTheLimit) {
    // 110 documents: the samples and plain rows beside them.
    std::vector<std::int64_t> all = ids;
    store->database().withConnection([&](const SQLConnection& c) {
        // Fills up from the 6 samples to 110 with 104 bare rows, ids 1000 to 1103. The id goes
        // into the hash text so that no two rows share one.
        for (std::int64_t id = 1000; all.size() < 110; ++id) {
            c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at) "
                      "VALUES (?1, ?2, 'Beleg', 1, 'saved', 0, 0)",
                      {id, "sha" + std::to_string(id)});
            all.push_back(id);
        }
    });
    // The notebook starts with the first 80, the samples among them. Of the 30 others, 20 fill it
    // up to 100 and 10 are left over.
    const std::int64_t full = notebookWith("Big", std::vector<std::int64_t>(all.begin(), all.begin() + 80));
    std::vector<std::int64_t> thirty(all.begin() + 80, all.begin() + 110);
    EXPECT_EQ(NotebookMenu::addDocuments(thirty, full, false, "Big", *store),
              "Added 20 documents to \u201cBig\u201d. 10 didn't fit: a notebook holds 100.");
    // The notebook is full by now, but documents it already holds neither count as added nor as
    // not fitting.
    EXPECT_EQ(NotebookMenu::addDocuments({ids[0], ids[1]}, full, false, "Big", *store),
              "Added 0 documents to \u201cBig\u201d.");

    // The name typed, the summary reported and the name stored. The two rows show the rule for
    // names: one of nothing but whitespace becomes "Untitled Notebook", while otherwise only the
    // leading spaces go and the trailing space and line break stay.
    struct Case {
        std::string name, summary, stored;
    };
    for (const Case& c : std::vector<Case>{
             {" \t ", "Added 1 document to \u201cUntitled Notebook\u201d.", "Untitled Notebook"},
             {"  Reise\u00e4 \n", "Added 1 document to \u201cReise\u00e4 \n\u201d.", "Reise\u00e4 \n"},
         }) {
        // True asks for a new notebook, so the id of 0 refers to none. The store lists the newest
        // change first, which makes the front entry the one just created.
        EXPECT_EQ(NotebookMenu::addDocuments({ids[2]}, 0, true, c.name, *store), c.summary);
        EXPECT_EQ(store->notebooks().notebooks().front().name, c.stored);
    }
}

TEST_F(NotebookMenuTest, TheDocumentMenuAddsRemovesAndNamesANewNotebook) {
    ImportQueueModel model(store, std::make_shared<ImportBatch>(), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return !model.busy() && model.rows().size() == 6; }, 10000));
    DocumentMenu menus(&model, {});
    QWidget window;
    window.show();
    // Waits for the exact text, because the store is changed in the background and the message
    // arrives some time after the call.
    const auto message = [&](const QString& expected) {
        return test::waitFor([&] { return model.message().value_or(QString()) == expected; }, 5000);
    };

    std::unique_ptr<QMenu> menu(menus.menu({ids[0], ids[1]}, &window));
    auto* notebooks = menu->findChild<NotebookMenu*>(QStringLiteral("documents.notebookMenu"));
    ASSERT_TRUE(notebooks);
    ASSERT_TRUE(test::waitFor([&] { return notebooks->loaded(); }, 5000));
    // The new-notebook entry opens the name sheet as a child of the window and returns without
    // waiting for an answer.
    notebooks->findChild<QAction*>(QStringLiteral("documents.newNotebook"))->trigger();
    auto* sheet = window.findChild<NameSheet*>();
    ASSERT_TRUE(sheet);
    sheet->field()->setText(QStringLiteral("Steuern"));
    // Takes pictures when QOR_SHOTS is set. The extra notebook is created before the sheet is
    // saved, so "Steuern" is still the latest one when the front entry is read below.
    if (const QString shots = qEnvironmentVariable("QOR_SHOTS"); !shots.isEmpty()) {
        notebookWith("Reise \u00d6sterreich 2025", {ids[0], ids[1]});
        NotebookMenu shown({ids[0], ids[1]}, [](const auto&, bool) {});
        ASSERT_TRUE(test::waitFor([&] { return shown.loaded(); }, 5000));
        shown.grab().save(QDir(shots).filePath("notebook-menu.png"));
        sheet->show();
        QTest::qWait(200);
        sheet->grab().save(QDir(shots).filePath("notebook-name-sheet.png"));
    }
    sheet->save();
    ASSERT_TRUE(message(QStringLiteral("Added 2 documents to \u201cSteuern\u201d.")));
    // A copy, which keeps the id usable after the notebook is deleted further down.
    const Notebook made = store->notebooks().notebooks().front();

    // True says that the item was ticked, so choosing it takes the two documents out again.
    menus.notebookPicked(made, true, {ids[0], ids[1]}, &window);
    ASSERT_TRUE(message(QStringLiteral("Removed 2 documents from \u201cSteuern\u201d.")));
    EXPECT_TRUE(store->notebooks().notebookSources(made.id).empty());

    // The copy now names a notebook that no longer exists. Picking it unticked asks for an add,
    // which has to end in an error message.
    store->notebooks().deleteNotebook(made.id);
    menus.notebookPicked(made, false, {ids[0]}, &window);
    ASSERT_TRUE(test::waitFor([&] { return model.messageIsError(); }, 5000)) << "a notebook gone is an error";
}

} // namespace
} // namespace qor
