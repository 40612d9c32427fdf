// The library window over a real library: home's figures and import line, the message banner,
// the change feed, the library task, the documents list's context menu and deletion with its
// custody event, and the tray panel.

#include "appcore/LibraryChanges.h"
#include "appcore/AppSettings.h"
#include "shell/AppShell.h"
#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "controls/Banner.h"
#include "controls/PlaceholderPage.h"
#include "library/DocumentMenu.h"
#include "documentslist/DocumentTable.h"
#include "documentslist/DocumentsPage.h"
#include "library/ImportLines.h"
#include "people/EntitiesPage.h"
#include "library/ImportQueueModel.h"
#include "appcore/LibraryLock.h"
#include "appcore/ShellModel.h"
#include "library/LibraryRows.h"
#include "models/ModelsModel.h"
#include "shell/LibraryRootView.h"
#include "shell/LibraryView.h"
#include "librarywindow/LibraryWindow.h"
#include "librarywindow/MenuBarPanel.h"
#include "guitesting/OpenedLibraryTest.h"
#include "shell/ShellControls.h"
#include "shell/ShellSidebar.h"
#include "guitesting/TestSupport.h"
#include "guitesting/WholeControls.h"

#include <store/ImportStore.h>
#include <store/cards/PeopleStore.h>
#include <store/custody/CustodyStore.h>
#include <store/documents/DocumentStore.h>
#include <store/money/CategoryStore.h>
#include <store/records/ChatStore.h>
#include <store/records/ManualEventStore.h>
#include <store/records/NotebookStore.h>
#include <store/documents/DuplicateStore.h>
#include <store/documents/LibraryRowStore.h>
#include <QorPages/SamplePDF.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qor {
namespace {

class LibraryWindowTest : public test::OpenedLibraryTest {
protected:
    void TearDown() override {
        view.reset();
        OpenedLibraryTest::TearDown();
    }

    LibraryView& open() {
        LibraryView::Hooks hooks;
        hooks.openDocumentWindow = [this](qint64 id) { windows.push_back(id); };
        view = std::make_unique<LibraryView>(std::make_shared<PaletteStore>(), hooks);
        view->resize(1100, 760);
        view->show();
        view->setLibrary(store);
        settle();
        return *view;
    }
    ImportQueueModel& model() { return *view->library()->model(); }
    void settle() {
        ASSERT_TRUE(test::waitFor([this] { return !model().busy(); }, 10000));
    }
    std::int64_t addPDF(const QString& name, const std::string& text) {
        const QString path = files.filePath(name);
        SamplePDF::write({text, name.toStdString(), "Total 12.50"}, path.toStdString());
        bool done = false;
        model().add({QUrl::fromLocalFile(path)}, QStringLiteral("picked"), [&done] { done = true; });
        EXPECT_TRUE(test::waitFor([&done] { return done; }, 10000));
        settle();
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name.toStdString()) return row.id;
        return 0;
    }
    void save(std::int64_t id) {
        store->documents().setPageCount(1, id);
        store->documents().savePage(id, 1, "Corner Market", std::nullopt, std::nullopt, "text", std::nullopt, 0,
                                    std::nullopt);
        store->documents().finishDocument(id);
    }
    template <class T>
    T* find(const char* name) {
        return view->findChild<T*>(QString::fromUtf8(name));
    }
    // The named widget once it shows, or null when it hasn't within the deadline.
    template <class T>
    T* shown(const char* name) {
        T* found = nullptr;
        const bool came = test::waitFor(
            [&] {
                found = find<T>(name);
                return found && found->isVisible();
            },
            10000);
        return came ? found : nullptr;
    }

    std::unique_ptr<LibraryView> view;
    std::vector<qint64> windows;
    QTemporaryDir files;
};

TEST_F(LibraryWindowTest, HomeShowsTheArchiveCountAndTheImportLine) {
    open();
    const std::int64_t a = addPDF(QStringLiteral("a.pdf"), "one");
    addPDF(QStringLiteral("b.pdf"), "two");
    save(a);
    model().refresh();
    settle();
    auto* home = find<QWidget>("home.page");
    ASSERT_TRUE(home);
    auto* detail = home->findChild<QLabel*>(QStringLiteral("pageDetail"));
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->text().endsWith(QStringLiteral(" \u00b7 1 document in the archive")))
        << detail->text().toStdString();

    auto* line = find<QLabel>("home.import");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("Waiting for the AI models \u00b7 1 of 2 read"));
    EXPECT_FALSE(find<QPushButton>("home.pause") && find<QPushButton>("home.pause")->isVisible());
    model().setPaused(true);
    EXPECT_EQ(line->text(), QStringLiteral("Paused \u00b7 1 of 2 read"));
    auto* resume = find<QPushButton>("home.resume");
    ASSERT_TRUE(resume);
    EXPECT_TRUE(resume->isVisible());
    resume->click();
    EXPECT_FALSE(model().paused());
    EXPECT_EQ(line->text(), QStringLiteral("Waiting for the AI models \u00b7 1 of 2 read"))
        << "resuming without the models starts nothing";
    EXPECT_TRUE(find<ImportIndicator>("importIndicator")->isVisible());
}

// Without the model files Home and Import show the window's models banner and no notice of their
// own saying the same; the banner names the missing files and their folder, from the first look on
// and before anything is imported. QOR_SHOTS keeps a picture of each.
TEST_F(LibraryWindowTest, HomeAndImportShowOnlyTheModelsBannerNamingTheMissingFilesAndTheirFolder) {
    auto& state = ModelsModel::shared();
    ASSERT_TRUE(test::waitFor([&] { return !state.missingFiles().isEmpty(); }, 5000));
    ASSERT_EQ(state.folder(), QStringLiteral("/nonexistent"));
    LibraryLock::shared().setState(LibraryLock::State::unlocked);
    const struct {
        std::optional<QString> stored;
        const char* page;
    } cases[] = {{std::nullopt, "home"}, {QStringLiteral("Import"), "import"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        if (c.stored)
            AppSettings::shared().setValue(QStringLiteral("shell.page"), *c.stored);
        else
            AppSettings::shared().remove(QStringLiteral("shell.page"));
        LibraryRootView root(std::make_shared<PaletteStore>(), {});
        root.resize(1100, 760);
        root.show();
        auto* library = root.findChild<LibraryView*>();
        ASSERT_TRUE(library);
        library->setLibrary(store);
        ASSERT_TRUE(test::waitFor([&] { return !library->library()->model()->busy(); }, 10000));
        auto* sentence = root.findChild<QLabel*>(QStringLiteral("models.missing.text"));
        ASSERT_TRUE(sentence);
        EXPECT_TRUE(sentence->isVisible());
        EXPECT_TRUE(sentence->text().contains(QStringLiteral("The AI models aren't on this computer yet.")))
            << sentence->text().toStdString();
        // A build without a models address says so, and where the files go.
        const QString where = state.canDownload() ? QStringLiteral("Download them, or put them in /nonexistent.")
                                                  : QStringLiteral("This build doesn't download them: put them in "
                                                                   "/nonexistent, and documents are read once the "
                                                                   "last one is there.");
        for (const QString& named : {sentence->text(), sentence->toolTip()}) {
            for (const QString& file : state.missingFiles().mid(0, 4))
                EXPECT_TRUE(named.contains(file)) << file.toStdString();
            EXPECT_TRUE(named.contains(where)) << named.toStdString();
        }
        EXPECT_EQ(root.findChild<QPushButton*>(QStringLiteral("models.download")) != nullptr, state.canDownload());
        int saying = 0;
        for (QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(QStringLiteral("aren't on this computer"))) ++saying;
        EXPECT_EQ(saying, 1) << "the page adds no notice of its own";
        // Elsewhere the sentence stays short and its tooltip names the files.
        library->model()->requestPage(ShellPage::documents);
        const auto shortSentence = [&] {
            const auto* line = root.findChild<QLabel*>(QStringLiteral("models.missing.text"));
            return line && !line->text().contains(state.missingFiles().front()) &&
                   line->toolTip().contains(state.missingFiles().front());
        };
        EXPECT_TRUE(test::waitFor(shortSentence, 5000));
        library->model()->requestPage(c.stored ? ShellPage::upload : ShellPage::home);
        ASSERT_TRUE(test::waitFor([&] { return !shortSentence(); }, 5000));
        if (!qEnvironmentVariableIsEmpty("QOR_SHOTS")) {
            const QDir shots(qEnvironmentVariable("QOR_SHOTS"));
            root.grab().save(shots.filePath(QString::fromUtf8(c.page) + QStringLiteral(".modelsMissing.png")));
            AppAppearances::apply(AppAppearance::dark);
            QCoreApplication::processEvents();
            root.grab().save(shots.filePath(QString::fromUtf8(c.page) + QStringLiteral(".modelsMissing-dark.png")));
            AppAppearances::apply(AppAppearance::light);
        }
        library->setLibrary(nullptr);
    }
    LibraryLock::shared().setState(LibraryLock::State::locked);
}

TEST_F(LibraryWindowTest, AFailedDocumentsMessageIsABannerUntilDismissed) {
    open();
    const std::int64_t id = addPDF(QStringLiteral("Scan.pdf"), "one");
    save(id);
    bool done = false;
    model().removeFailed(id, QStringLiteral("Scan.pdf"), [&done] { done = true; });
    ASSERT_TRUE(test::waitFor([&done] { return done; }, 5000));
    auto* line = find<ImportMessageLine>("import.messageLine");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->banner()->isVisible());
    EXPECT_FALSE(line->text()->isVisible());
    EXPECT_EQ(line->banner()->spokenText(), QStringLiteral("Couldn't remove Scan.pdf."));
    find<QPushButton>("import.message.dismiss")->click();
    EXPECT_FALSE(model().message());
    EXPECT_FALSE(line->isVisible());
}

// Nothing polls: the window hears the commit itself, as it hears the importer's.
TEST_F(LibraryWindowTest, ACommittedDocumentsRowShowsWithoutARefresh) {
    open();
    const std::int64_t id = addPDF(QStringLiteral("a.pdf"), "one");
    save(id);
    ASSERT_TRUE(test::waitFor([this] { return model().counts().saved == 1; }, 5000));
    settle();
    ASSERT_EQ(model().rows().size(), 1u);
    EXPECT_EQ(model().rows()[0].status, ImportStatus::saved);

    view.reset();
    QSignalSpy changed(&LibraryChanges::shared(), &LibraryChanges::changed);
    store->duplicates().deleteDocument(id);
    QCoreApplication::processEvents();
    EXPECT_TRUE(changed.isEmpty()) << "a closed window no longer hears its library";
}

TEST_F(LibraryWindowTest, APageLoadsAgainOnTheKindsItShowsAndCatchesUpWhenShown) {
    LibraryChanges::shared().follow(*store);
    QWidget page;
    page.show();
    int loads = 0;
    libraryTask(&page, StoreChange::chats, [&loads] { ++loads; });
    EXPECT_EQ(loads, 1);
    QSignalSpy changed(&LibraryChanges::shared(), &LibraryChanges::changed);
    store->categories().setAnomalyDismissed("fee", true);
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_EQ(loads, 1) << "a kind the page does not show";
    store->chats().addMemory("likes tea");
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_EQ(loads, 2);
    page.hide();
    store->chats().addMemory("walks to work");
    ASSERT_TRUE(changed.wait(60000));
    store->chats().addMemory("reads at night");
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_EQ(loads, 2);
    page.show();
    EXPECT_EQ(loads, 3);
    LibraryChanges::shared().stopFollowing(*store);
}

// A second window over the same library, opened and closed, leaves the first one hearing it.
TEST_F(LibraryWindowTest, ClosingOneOfTwoWindowsOverALibraryLeavesTheOtherHearingIt) {
    open();
    auto second = std::make_unique<LibraryWindow>(store, nullptr);
    second.reset();
    StoreChanges heard;
    QObject receiver;
    QObject::connect(&LibraryChanges::shared(), &LibraryChanges::changed, &receiver,
                     [&heard](StoreChanges kinds) { heard = kinds; });
    store->chats().addMemory("mag Kaffee");
    EXPECT_TRUE(test::waitFor([&heard] { return heard.touches(StoreChange::chats); }, 5000))
        << "the window still open no longer hears its library";
}

// Commits that land before the GUI thread gets round to them arrive as one change with every kind.
TEST_F(LibraryWindowTest, ABurstOfCommitsArrivesAsOneChange) {
    LibraryChanges::shared().follow(*store);
    std::vector<StoreChanges> heard;
    QObject receiver;
    QObject::connect(&LibraryChanges::shared(), &LibraryChanges::changed, &receiver,
                     [&heard](StoreChanges kinds) { heard.push_back(kinds); });
    for (int i = 0; i < 3; ++i) store->chats().addMemory("memory " + std::to_string(i));
    store->categories().setAnomalyDismissed("fee", true);
    ASSERT_TRUE(test::waitFor([&heard] { return !heard.empty(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, (std::vector<StoreChanges>{StoreChange::chats | StoreChange::money}));

    LibraryChanges::shared().stopFollowing(*store);
    store->chats().addMemory("unheard");
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.size(), 1u);
}

// A long job's commits, heard while it holds the lane, would have every page queue a reload behind
// it on each turn of the GUI thread until the lane refuses reads as busy; they arrive once, after.
TEST_F(LibraryWindowTest, ALongJobsCommitsArriveOnceTheLaneHasCaughtUp) {
    LibraryChanges::shared().follow(*store);
    std::vector<StoreChanges> heard;
    QObject receiver;
    QObject::connect(&LibraryChanges::shared(), &LibraryChanges::changed, &receiver,
                     [&heard](StoreChanges kinds) { heard.push_back(kinds); });
    std::atomic<int> written = 0;
    std::optional<std::size_t> heardWhileWriting;
    AppTasks::shared().library(
        &receiver,
        [&written](ImportStore& library) {
            for (int i = 0; i < 40; ++i) {
                library.chats().addMemory("Erinnerung " + std::to_string(i));
                ++written;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        },
        [&](const Outcome<Done>&) { heardWhileWriting = heard.size(); });
    // The GUI thread turns all the while, as it does in the application.
    ASSERT_TRUE(test::waitFor([&] { return written > 0; }, 5000));
    ASSERT_TRUE(test::waitFor([&] { return heardWhileWriting.has_value(); }, 10000));
    EXPECT_EQ(*heardWhileWriting, 0u) << "changes heard while the job held the lane";
    ASSERT_TRUE(test::waitFor([&] { return !heard.empty(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, std::vector<StoreChanges>{StoreChange::chats});
    LibraryChanges::shared().stopFollowing(*store);
}

TEST_F(LibraryWindowTest, DeletingFromTheContextMenuAsksAndRecordsTheDeletion) {
    open();
    const std::int64_t a = addPDF(QStringLiteral("Miete März.pdf"), "one");
    const std::int64_t b = addPDF(QStringLiteral("b.pdf"), "two");
    save(a);
    model().refresh();
    settle();
    // The commit reaches the list on the library lane, after the refresh's read.
    const auto savedRow = [&] {
        for (const LibraryRow& row : model().rows())
            if (row.id == a) return row.status == ImportStatus::saved;
        return false;
    };
    ASSERT_TRUE(test::waitFor(savedRow, 10000)) << "the saved document's row never showed it saved";
    view->model()->setPage(ShellPage::documents);
    auto* list = view->findChild<DocumentsPage*>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isVisible()) << "the open library's list, not the page's empty frame";
    ASSERT_EQ(list->table()->model()->rowCount(), 2);

    std::unique_ptr<QMenu> many(view->documentMenu()->menu({a, b}, list));
    QStringList titles;
    for (QAction* action : many->actions())
        if (!action->isSeparator()) titles << action->text();
    // The notebooks and the archive copy concern the saved one alone; there is no searchable copy
    // of two documents.
    EXPECT_EQ(titles, (QStringList{"Open in New Window", "Add to Notebook", "Export Archive Copy (PDF/A)\u2026",
                                   "Export Originals\u2026", "Delete 2 Documents\u2026"}));

    std::unique_ptr<QMenu> menu(view->documentMenu()->menu({a}, list));
    titles.clear();
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) titles << action->text();
    EXPECT_EQ(titles,
              (QStringList{"Open", "Open in New Window", "Add to Notebook", "Export Archive Copy (PDF/A)\u2026",
                           "Export Searchable Copy\u2026", "Export Originals\u2026", "Copy Title", "Delete\u2026"}));
    menu->actions()[1]->trigger();
    EXPECT_EQ(windows, std::vector<qint64>{a});

    menu->findChild<QAction*>(QStringLiteral("documents.delete"))->trigger();
    auto* box = view->window()->findChild<QMessageBox*>(QStringLiteral("documents.deleteConfirmation"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Delete \u201cMiete M\u00e4rz.pdf\u201d?"));
    EXPECT_EQ(view->documentMenu()->deleting(), std::set<std::int64_t>{a});
    QSignalSpy changed(&LibraryChanges::shared(), &LibraryChanges::changed);
    box->findChild<QPushButton*>(QStringLiteral("documents.confirmDelete"))->click();
    ASSERT_TRUE(test::waitFor([&] { return list->table()->model()->rowCount() == 1; }, 5000));
    settle();
    EXPECT_TRUE(view->documentMenu()->deleting().empty());
    EXPECT_EQ(model().message().value_or(QString()), QStringLiteral("Deleted 1 document."));
    EXPECT_FALSE(changed.isEmpty());
    const auto events = store->custody().custodyTypes();
    EXPECT_NE(std::find(events.begin(), events.end(),
                        std::pair<std::string, std::optional<std::int64_t>>{"document_deleted", a}),
              events.end());
}

TEST_F(LibraryWindowTest, AReloadRepaintsOnlyTheRowsThatChanged) {
    open();
    const std::int64_t a = addPDF(QStringLiteral("a.pdf"), "one");
    addPDF(QStringLiteral("b.pdf"), "two");
    model().setSort(LibrarySort::added);
    LibraryRows rows(&model());
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    save(a);
    model().refresh(true);
    settle();
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(rows.data(changed.at(0).at(0).value<QModelIndex>(), LibraryRows::idRole).toLongLong(), a);
}

TEST_F(LibraryWindowTest, ARowThatMovesKeepsTheSelectionOfTheOthers) {
    open();
    const std::int64_t a = addPDF(QStringLiteral("a.pdf"), "one");
    addPDF(QStringLiteral("b.pdf"), "two");
    const std::int64_t c = addPDF(QStringLiteral("c.pdf"), "three");
    model().setSort(LibrarySort::date); // waiting documents first, then by date
    settle();
    LibraryRows rows(&model());
    // The new order's read may not have begun when the model first says it is idle.
    ASSERT_TRUE(test::waitFor([&] { return rows.indexOf(c) == 0 && !model().busy(); }, 60000))
        << "c at " << rows.indexOf(c) << " of " << rows.rowCount();
    ASSERT_EQ(rows.indexOf(c), 0); // the newest of the waiting documents
    ASSERT_EQ(rows.indexOf(a), 2);
    const QPersistentModelIndex selected = rows.index(rows.indexOf(a), 0);
    const QPersistentModelIndex current = rows.index(rows.indexOf(c), 0);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy moved(&rows, &QAbstractItemModel::layoutChanged);
    save(c); // saved documents follow the waiting ones: the rows between move up one
    model().refresh(true);
    settle();
    EXPECT_EQ(rows.indexOf(c), 2);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(moved.count(), 1);
    ASSERT_TRUE(selected.isValid());
    EXPECT_EQ(rows.data(selected, LibraryRows::idRole).toLongLong(), a);
    EXPECT_EQ(selected.row(), 1);
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(rows.data(current, LibraryRows::idRole).toLongLong(), c);
    EXPECT_EQ(current.row(), 2);
}

// A status change touches only its row: with no filter the row repaints and shows "Saved"; under
// Waiting it leaves the list and under Saved it comes in. Either way the list keeps its scroll
// position, its checked row, its cursor and the others' indexes, and nothing is reset.
TEST_F(LibraryWindowTest, AStatusChangeTouchesOnlyItsRowAndTheListKeepsItsPlace) {
    open();
    QList<QUrl> urls;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("Rechnung %1 M\u00e4rz.pdf").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = files.filePath(name);
        SamplePDF::write({"Rechnung " + std::to_string(i), name.toStdString(), "Total 12.50"}, path.toStdString());
        urls.append(QUrl::fromLocalFile(path));
    }
    bool added = false;
    model().add(urls, QStringLiteral("picked"), [&added] { added = true; });
    ASSERT_TRUE(test::waitFor([&added] { return added; }, 20000));
    std::vector<std::int64_t> byName(40, 0);
    for (const LibraryRow& row : store->rows().libraryRows())
        byName[static_cast<std::size_t>(std::stoi(row.name.substr(9, 2)))] = row.id;
    for (std::size_t i = 0; i < byName.size(); i += 2) save(byName[i]);
    model().setSort(LibrarySort::name); // a status moves no row
    model().refresh(true);
    settle();

    LibraryRows rows(&model());
    DocumentTable table(&rows, {});
    table.resize(640, 240);
    table.show();
    const struct {
        std::optional<ImportStatus> filter;
        std::size_t document; // by name; a waiting one far below the rows shown
        int removed, inserted, repainted;
    } cases[] = {{std::nullopt, 39, 0, 0, 1}, {ImportStatus::queued, 37, 1, 0, 0}, {ImportStatus::saved, 35, 0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter ? static_cast<int>(*c.filter) : -1);
        model().setStatus(c.filter);
        settle();
        ASSERT_TRUE(test::waitFor([&] { return rows.rowCount() == static_cast<int>(model().rows().size()); }, 5000));
        const std::int64_t checked = rows.row(4)->id, cursor = rows.row(5)->id;
        table.setChecked({checked});
        table.setCursor(cursor); // scrolls to it
        QScrollBar* scroll = table.verticalScrollBar();
        ASSERT_GT(scroll->maximum(), 0);
        scroll->setValue(scroll->maximum() / 4);
        const int scrolled = scroll->value();
        const QPersistentModelIndex kept = rows.index(6, LibraryRows::status);
        const std::int64_t keptID = rows.row(6)->id;
        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy repainted(&rows, &QAbstractItemModel::dataChanged);
        const std::int64_t id = byName[c.document];
        const bool shownBefore = rows.indexOf(id) >= 0;
        save(id);
        model().refresh(true);
        ASSERT_TRUE(test::waitFor(
            [&] {
                const int at = rows.indexOf(id);
                return at < 0 ? shownBefore : rows.row(at)->status == ImportStatus::saved;
            },
            5000));
        settle();
        EXPECT_EQ(reset.count(), 0);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(repainted.count(), c.repainted);
        if (const int at = rows.indexOf(id); at >= 0)
            EXPECT_EQ(rows.data(rows.index(at, LibraryRows::status)).toString(), QStringLiteral("Saved"));
        else
            EXPECT_EQ(c.removed, 1);
        EXPECT_EQ(scroll->value(), scrolled);
        EXPECT_EQ(table.checked(), std::set<std::int64_t>{checked});
        EXPECT_EQ(table.cursor(), std::optional<std::int64_t>(cursor));
        ASSERT_TRUE(kept.isValid());
        EXPECT_EQ(rows.data(kept, LibraryRows::idRole).toLongLong(), keptID);
        std::vector<std::int64_t> listed;
        for (int i = 0; i < rows.rowCount(); ++i) listed.push_back(rows.row(i)->id);
        EXPECT_EQ(table.ids(), listed);
    }
}

TEST_F(LibraryWindowTest, ThePaletteFindsTheLibrarysDocuments) {
    open();
    const std::int64_t id = addPDF(QStringLiteral("Stromrechnung J\u00e4nner.pdf"), "one");
    addPDF(QStringLiteral("b.pdf"), "two");
    view->togglePalette();
    ASSERT_TRUE(view->palette());
    QSignalSpy finished(view->palette(), &CommandPalette::searchFinished);
    view->palette()->field()->setText(QStringLiteral("Stromrechnung"));
    ASSERT_TRUE(finished.wait(60000));
    QStringList keys;
    for (const CommandPalette::Hit& hit : view->palette()->found()) keys << hit.key;
    EXPECT_TRUE(keys.contains(QString::number(id))) << keys.join(QLatin1Char(',')).toStdString();
    view->palette()->reject();
}

// A person or company found in the palette opens on People & Organizations with its profile.
TEST_F(LibraryWindowTest, ThePalettesNameOpensItsProfile) {
    open();
    const std::int64_t id = addPDF(QStringLiteral("Abschlag.pdf"), "Stadtwerke");
    save(id);
    store->people().savePeople(
        DocumentPeople{{DocumentPeople::Name{EntityKind::organization, "Stadtwerke M\u00fcnchen", std::nullopt}}, {}},
        id);
    std::string key;
    for (const GraphEntity& entity : store->people().entityGraph())
        if (entity.kind == EntityKind::organization) {
            store->people().setEntityConfirmed(entity.id, true);
            key = entity.key;
        }
    ASSERT_FALSE(key.empty()) << "the organization is in the library";
    view->togglePalette();
    ASSERT_TRUE(view->palette());
    QSignalSpy finished(view->palette(), &CommandPalette::searchFinished);
    view->palette()->field()->setText(QStringLiteral("Stadtwerke"));
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_FALSE(view->palette()->rows().isEmpty());
    ASSERT_EQ(view->palette()->rows().front().id, QStringLiteral("entity-") + QString::fromStdString(key));
    QTest::keyClick(view->palette()->field(), Qt::Key_Return);
    EXPECT_EQ(view->model()->page(), ShellPage::entities);
    auto* entities = view->findChild<EntitiesPage*>();
    ASSERT_TRUE(entities);
    EXPECT_EQ(entities->selected(), std::optional<std::string>(key));
}

TEST_F(LibraryWindowTest, TheWindowOpensOnTheStoredPageButNeverOnSettings) {
    const struct {
        std::optional<QString> stored;
        ShellPage page;
    } cases[] = {
        {std::nullopt, ShellPage::home},
        {QStringLiteral("Nonsense"), ShellPage::home},
        {QStringLiteral("Settings"), ShellPage::home},
        {QStringLiteral("Documents"), ShellPage::documents},
        {QStringLiteral("People & Organizations"), ShellPage::entities},
    };
    for (const auto& c : cases) {
        if (c.stored)
            AppSettings::shared().setValue(QStringLiteral("shell.page"), *c.stored);
        else
            AppSettings::shared().remove(QStringLiteral("shell.page"));
        open();
        EXPECT_EQ(view->model()->page(), c.page) << c.stored.value_or(QStringLiteral("(none)")).toStdString();
    }
}

// At the window's own size a notebook's panes are too narrow for the Studio: the pointer resting on
// its disabled button says why, as the window system brings the pointer there.
TEST_F(LibraryWindowTest, ANotebooksDisabledStudioButtonSaysWhyUnderThePointer) {
    store->notebooks().createNotebook("Steuern 2025");
    open();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->model()->setPage(ShellPage::notebooks);
    QWidget* card = shown<QWidget>("notebook.card");
    ASSERT_TRUE(card) << "no notebook on the Notebooks page";
    QTest::mouseClick(card, Qt::LeftButton);
    auto* studio = shown<QPushButton>("notebook.toggleStudio");
    ASSERT_TRUE(studio) << "the notebook didn't open";
    EXPECT_FALSE(studio->isEnabled());
    const QPoint centre = studio->mapTo(view.get(), studio->rect().center());
    EXPECT_TRUE(view->rect().contains(centre)) << "the Studio button lies outside the window";
    QTest::mouseMove(view->windowHandle(), centre - QPoint(3, 0));
    QTest::mouseMove(view->windowHandle(), centre);
    EXPECT_TRUE(test::waitFor([] { return QToolTip::isVisible(); }, 10000)) << "no tooltip over the Studio button";
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Studio needs a wider window"));
    QToolTip::hideText();
}

// Fetch Statements as a person first meets it in the window at its default size, with no resize
// after: Add Your First Site, then Add a Site, below the page's text kept narrower than the page. The
// card's fields, its Repeat choice and its day keep their whole height.
TEST_F(LibraryWindowTest, AddASiteKeepsItsFieldsWholeInTheWindowAtItsDefaultSize) {
    open();
    view->resize(1280, 831);
    view->model()->setPage(ShellPage::triggers);
    auto* page = shown<QWidget>("triggers.page");
    ASSERT_TRUE(page) << "Fetch Statements didn't show";
    QPushButton* first = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (QPushButton* button : page->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Add Your First Site") && button->isVisible()) first = button;
            return first != nullptr;
        },
        10000))
        << "no Add Your First Site";
    QTest::mouseClick(first, Qt::LeftButton);
    auto* add = shown<QPushButton>("triggers.add");
    ASSERT_TRUE(add) << "no Add a Site";
    QTest::mouseClick(add, Qt::LeftButton);
    auto* card = shown<QWidget>("triggers.createCard");
    ASSERT_TRUE(card) << "Add a Site didn't open";
    test::waitFor([&] { return test::cutControls(card).isEmpty(); }, 10000);
    EXPECT_EQ(test::cutControls(card), QStringList());
}

// A page is made inside the window that shows it: none leaves a frame of its own behind, a hidden
// window nobody closes.
TEST_F(LibraryWindowTest, EveryPageShownLeavesNothingOutsideTheWindow) {
    open();
    const auto strays = [] {
        QStringList found;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<PlaceholderPage*>(window)) found << window->objectName();
        return found;
    };
    const QStringList before = strays();
    for (const ShellPage page : {ShellPage::help, ShellPage::feedback, ShellPage::documents, ShellPage::home}) {
        view->model()->setPage(page);
        EXPECT_EQ(strays(), before) << ShellPages::title(page).toStdString();
    }
}

// Each widget seen holding the whole sheet as it is styled or placed.
struct SheetHolders : QObject {
    SheetHolders() : sheet(appStyleSheet()) { qApp->installEventFilter(this); }
    ~SheetHolders() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::StyleChange || type == QEvent::ParentChange) && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->styleSheet().contains(sheet))
            seen.append(static_cast<QWidget*>(watched));
        return false;
    }
    // Those seen that are now in the library's part of a page.
    QStringList heldInside(LibraryView& view, ShellPage page) const {
        auto* frames = qobject_cast<QStackedWidget*>(view.shell()->pageView(page));
        if (!frames || frames->count() < 2) return {QStringLiteral("no library part")};
        QWidget* part = frames->widget(1)->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        if (!part) return {QStringLiteral("an empty library part")};
        QStringList held;
        for (const QPointer<QWidget>& widget : seen)
            if (widget && (widget == part || part->isAncestorOf(widget)))
                held << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                            widget->objectName();
        held.removeDuplicates();
        return held;
    }

    const QString sheet;
    QList<QPointer<QWidget>> seen;
};

// A library's page is made in its place, in a holder polished with the window's sheet before the
// page's parts are made. Made apart and then placed, the page held the whole sheet for itself while
// it was built and gave it back when placed, restyled whole. Both ways a page is made: shown for the
// first time over an open library, and made again for a library opened under it.
TEST_F(LibraryWindowTest, NoPartOfALibraryPageBeingBuiltHoldsASheetOfItsOwn) {
    SheetHolders holders;
    ASSERT_FALSE(holders.sheet.isEmpty());
    open();
    const std::vector<ShellPage> pages = {ShellPage::documents, ShellPage::upload, ShellPage::accounting,
                                          ShellPage::entities};
    for (const ShellPage page : pages) {
        view->model()->setPage(page);
        EXPECT_EQ(holders.heldInside(*view, page), QStringList())
            << "shown first: " << ShellPages::title(page).toStdString();
    }
    holders.seen.clear();
    view->setLibrary(nullptr);
    view->setLibrary(store);
    settle();
    for (const ShellPage page : pages)
        EXPECT_EQ(holders.heldInside(*view, page), QStringList())
            << "made again: " << ShellPages::title(page).toStdString();
}

// Home and the calendar make their own parts in place as well, in the states they pass through:
// Home's lines while it loads, when it has nothing to show and with a document's and an event's
// rows; the calendar's event list or its empty state, and the loading rows and sections of its
// accounts; again over a library opened under them.
TEST_F(LibraryWindowTest, NoPartOfHomeOrTheCalendarBeingBuiltHoldsASheetOfItsOwn) {
    SheetHolders holders;
    ASSERT_FALSE(holders.sheet.isEmpty());
    open();
    const auto showHome = [&](const char* line, const char* seen) {
        view->model()->setPage(ShellPage::home);
        EXPECT_TRUE(test::waitFor(
            [&] {
                auto* widget = find<QWidget>(line);
                return widget && widget->isVisible();
            },
            20000))
            << "Home never showed " << line;
        EXPECT_EQ(holders.heldInside(*view, ShellPage::home), QStringList()) << seen;
    };
    const auto showCalendar = [&](bool events, const char* seen) {
        view->model()->setPage(ShellPage::calendar);
        auto* page = find<QWidget>("calendar.page");
        ASSERT_TRUE(page) << "no calendar page";
        const char* kind = events ? "qor::CalendarEventList" : "qor::CalendarEmpty";
        EXPECT_TRUE(test::waitFor(
            [&] {
                for (QWidget* widget : page->findChildren<QWidget*>())
                    if (widget->inherits(kind) && widget->isVisible()) return true;
                return false;
            },
            20000))
            << "the calendar never showed " << kind;
        EXPECT_EQ(holders.heldInside(*view, ShellPage::calendar), QStringList()) << seen;
    };
    // A document not yet read: Home's sections, with nothing to show yet.
    const std::int64_t document = addPDF(QStringLiteral("a.pdf"), "Corner Market");
    showHome("home.recent.none", "Home with nothing to show");
    showCalendar(false, "the calendar with no events");
    save(document);
    const QString due = QDate::currentDate().addDays(3).toString(Qt::ISODate);
    store->manualEvents().addManualEvent({0, "Rent", due.toStdString(), 120000, ""});
    model().refresh();
    settle();
    showHome("home.upcoming.event", "Home with a document and an event");
    showCalendar(true, "the calendar with an event");
    holders.seen.clear();
    view->setLibrary(nullptr);
    view->setLibrary(store);
    settle();
    showHome("home.recent.row", "Home made again");
    showCalendar(true, "the calendar made again");
}

// A page's frame, shown while the library is locked, is a page of its own: a switch of appearance
// while the library is open leaves it alone, and it takes the switch when the lock shows it.
TEST_F(LibraryWindowTest, TheLockedFrameOfAPageTakesASwitchWhenItIsShown) {
    // Home is made at the first look, before the library opens, with only its frame in it.
    open();
    ASSERT_EQ(view->model()->page(), ShellPage::home);
    auto* frame = view->findChild<PlaceholderPage*>(QStringLiteral("page.home"));
    ASSERT_TRUE(frame);
    ASSERT_FALSE(frame->isVisible());
    struct StyleChanges : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::StyleChange) ++count;
            return false;
        }
    } changes;
    frame->installEventFilter(&changes);
    AppAppearances::apply(AppAppearance::dark);
    ASSERT_TRUE(test::waitFor([&] { return view->window()->updatesEnabled(); }, 60000))
        << "the window never painted again after the switch";
    EXPECT_EQ(changes.count, 0) << "the hidden frame was restyled with the page shown";
    view->setLibrary(nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_GE(changes.count, 1) << "the frame was shown in the colours it had";
    AppAppearances::apply(AppAppearance::light);
}

// The status panel, open across switches of appearance, takes each one: its face, its texts and
// its rows.
TEST(MenuBarPanelTest, TheOpenPanelTakesEachAppearance) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    LibraryLock::shared().setState(LibraryLock::State::locked);
    MenuBarPanel panel(MenuBarPanel::Actions{});
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const auto scaled = [](const QRect& area, qreal ratio) {
        return QRect(area.topLeft() * ratio, area.size() * ratio);
    };
    for (AppAppearance appearance : {AppAppearance::dark, AppAppearance::light, AppAppearance::dark}) {
        const char* name = appearance == AppAppearance::dark ? "dark" : "light";
        AppAppearances::apply(appearance);
        // What the panel shows out of tone: its face, or a text too faint on it.
        const auto faults = [&] {
            QStringList found;
            const QImage shot = panel.grab().toImage();
            const QColor face = shot.pixelColor(QPoint(2, 2) * shot.devicePixelRatio());
            if (std::abs(face.lightness() - Theme::background().lightness()) > 12)
                found << QStringLiteral("the face is ") + face.name();
            std::vector<QWidget*> texts;
            for (QLabel* label : panel.findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty()) texts.push_back(label);
            for (MenuBarPanel::Row row : {MenuBarPanel::open, MenuBarPanel::quit}) texts.push_back(panel.row(row));
            for (QWidget* text : texts) {
                const QRect area(text->mapTo(&panel, QPoint()), text->size());
                if (test::strongestContrast(shot, scaled(area, shot.devicePixelRatio()), Theme::background()) < 4.5)
                    found << text->property("text").toString();
            }
            // The locked line stays quieter than the title.
            QImage foreground(1, 1, QImage::Format_RGB32);
            foreground.fill(Theme::foreground());
            const double loud = test::strongestContrast(foreground, foreground.rect(), Theme::background());
            for (QLabel* label : panel.findChildren<QLabel*>())
                if (label->text() == QStringLiteral("Locked") && label->isVisible() &&
                    test::strongestContrast(
                        shot, scaled(QRect(label->mapTo(&panel, QPoint()), label->size()), shot.devicePixelRatio()),
                        Theme::background()) > loud * 0.75)
                    found << QStringLiteral("Locked, as loud as the title");
            return found;
        };
        // Each window takes a switch in a turn of the loop of its own.
        EXPECT_TRUE(test::waitFor([&] { return faults().isEmpty(); }, 5000))
            << name << ": " << faults().join(QStringLiteral(", ")).toStdString();
    }
    AppAppearances::apply(AppAppearance::light);
}

TEST(MenuBarPanelTest, StatusLineKeyboardAndCounts) {
    test::app();
    EXPECT_EQ(MenuBarPanel::statusLine(0, 0, 0, 0), QStringLiteral("No documents yet"));
    EXPECT_EQ(MenuBarPanel::statusLine(3, 1, 1200, 0), QStringLiteral("3 waiting \u00b7 1 reading \u00b7 1,200 saved"));
    EXPECT_EQ(MenuBarPanel::statusLine(0, 0, 0, 2), QStringLiteral("2 failed"));
    EXPECT_FALSE(MenuBarPanel::currentCounts(nullptr));

    std::vector<int> ran;
    MenuBarPanel::Actions actions;
    actions.open = [&] { ran.push_back(MenuBarPanel::open); };
    actions.quit = [&] { ran.push_back(MenuBarPanel::quit); };
    LibraryLock::shared().setState(LibraryLock::State::locked);
    MenuBarPanel panel(actions);
    panel.show();
    EXPECT_FALSE(panel.activateKeyed()) << "no keyboard row yet";
    panel.moveKeyed(-1);
    EXPECT_EQ(panel.keyed(), MenuBarPanel::quit);
    panel.moveKeyed(+1);
    EXPECT_EQ(panel.keyed(), MenuBarPanel::open) << "wraps at the end";
    EXPECT_FALSE(panel.row(MenuBarPanel::lock)->isVisible());
    EXPECT_TRUE(panel.activateKeyed());
    EXPECT_EQ(ran, std::vector<int>{MenuBarPanel::open});

    // Escape closes the panel and runs nothing.
    MenuBarPanel again(actions);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    QTest::keyClick(&again, Qt::Key_Escape);
    EXPECT_FALSE(again.isVisible()) << "the panel stays open after Escape";
    EXPECT_EQ(ran, std::vector<int>{MenuBarPanel::open});
}

} // namespace
} // namespace qor
