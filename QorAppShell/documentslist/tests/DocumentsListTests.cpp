// The documents page over a real library: its empty, searched and filtered states, checking rows
// with the bulk bar, deletion after the confirmation, and the table's grid. Screens are saved to
// QOR_SCREENSHOTS when that names a folder.

#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appcore/TimeOfDay.h"
#include "appcore/LibraryChanges.h"
#include "controls/Checkbox.h"
#include "library/DocumentMenu.h"
#include "documentslist/DocumentRowDelegate.h"
#include "documentslist/DocumentTable.h"
#include "documentslist/DocumentTableHeader.h"
#include "documentslist/DocumentsBulkBar.h"
#include "documentslist/DocumentsEmptyState.h"
#include "documentslist/DocumentsHeader.h"
#include "documentslist/DocumentsLayoutView.h"
#include "documentslist/DocumentsList.h"
#include "documentslist/DocumentsPage.h"
#include "documentslist/DocumentsViewMenus.h"
#include "documentslist/RowStatus.h"
#include "controls/FilterChip.h"
#include "library/ImportQueueModel.h"
#include "guitesting/TestSupport.h"
#include "library/LibraryRows.h"
#include "upload/UploadPage.h"

#include <services/Perf.h>
#include <store/documents/DocumentDetail.h>
#include <documents/ImportBatch.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/DuplicateStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace qor {
namespace {

// Every test runs against a real store that AppTasks opens and closes around it. A test usually
// fills the store with add(), calls show() to build the model, the menus and the page, and then
// acts through the widgets or the model. Rows written after show() reach the page through
// model->refresh(true), and settle() waits until the model is idle before anything is checked. The
// hooks handed to the page only record in opened and uploads, so a test can see what the page
// asked for.
class DocumentsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        test::clearSettings();
        store = test::makeLibraryStore();
        AppTasks::shared().openLibrary(store);
    }
    // The page goes first because it was given plain pointers to the menus and the model, and the
    // menus hold one to the model. The appearance belongs to the whole process, so a test that
    // ended in dark would otherwise colour the next one.
    void TearDown() override {
        page.reset();
        menus.reset();
        model.reset();
        AppAppearances::apply(AppAppearance::light);
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        // wait() answers only to a signal that arrives after it has begun, so this relies on the
        // closing being announced from the event loop and not from within closeLibrary(). Waiting
        // here keeps the next SetUp from opening a store while this one is still closing.
        ASSERT_TRUE(closed.wait(60000));
    }
    // Gives each document a first argument of its own, 64 times one letter: the first call passes
    // a run of "a", the second a run of "b". The id is read from the front of libraryRows(), so it
    // is right only while the newest document is listed first.
    std::int64_t add(const std::string& name, const std::string& status = "saved") {
        store->documents().addDocument(std::string(64, 'a' + static_cast<char>(added++)), name, 1000, status, "picked",
                                       {});
        return store->rows().libraryRows().front().id;
    }
    // May be called again within a test to get a fresh page over the same store, in the appearance
    // set at that moment. The refresh comes after the page is on screen, because a hidden page
    // leaves its table as it was.
    void show(int width = 1200, bool compact = false) {
        model = std::make_unique<ImportQueueModel>(store, std::make_shared<ImportBatch>(), nullptr);
        menus = std::make_unique<DocumentMenu>(model.get(), DocumentMenu::Hooks{});
        DocumentsPage::Hooks hooks;
        hooks.open = [this](std::int64_t id) { opened.push_back(id); };
        hooks.upload = [this] { ++uploads; };
        page = std::make_unique<DocumentsPage>(model.get(), menus.get(), hooks, compact);
        page->resize(width, 800);
        page->show();
        page->activateWindow();
        // Qt gives keyboard focus only within the active window, so the tests that ask hasFocus()
        // or focusWidget() depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        model->refresh(true);
        settle();
    }
    // Polls while the event loop runs, for up to ten seconds. A failed ASSERT inside a helper
    // leaves only the helper, so the test goes on after a timeout and its later checks may fail as
    // a consequence.
    void settle() {
        ASSERT_TRUE(test::waitFor([this] { return !model->busy(); }, 10000));
    }
    // Does nothing unless QOR_SCREENSHOTS is set, so no check may depend on it. The short wait
    // lets pending layout and paint events run before the picture is taken.
    void shoot(const char* name) {
        const QByteArray folder = qgetenv("QOR_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QTest::qWait(50);
        page->grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name) + ".png");
    }
    DocumentTable& table() { return *page->table(); }

    std::shared_ptr<ImportStore> store;
    std::unique_ptr<ImportQueueModel> model;
    std::unique_ptr<DocumentMenu> menus;
    std::unique_ptr<DocumentsPage> page;
    // Ids passed to the open hook, in the order of the calls, so a test can check both which
    // document was opened and how often.
    std::vector<std::int64_t> opened;
    int uploads = 0;
    int added = 0;
};

TEST_F(DocumentsPageTest, AnEmptyLibraryOffersAnImportAndTheSamples) {
    show();
    EXPECT_EQ(page->listArea()->shown(), DocumentsList::Shown::empty);
    EXPECT_EQ(page->emptyState()->title()->text(), QStringLiteral("No documents yet"));
    EXPECT_FALSE(page->header()->searchField()->isEnabled());
    EXPECT_FALSE(page->header()->filterBar()->isVisible());
    EXPECT_TRUE(page->emptyState()->samplesButton()->isVisible());
    EXPECT_FALSE(page->emptyState()->clearButton()->isVisible());
    // The button does no import itself: the click arrives at the page's upload hook, which the
    // fixture counts.
    page->emptyState()->importButton()->click();
    EXPECT_EQ(uploads, 1);
    shoot("documents-empty");
    AppAppearances::apply(AppAppearance::dark);
    shoot("documents-empty-dark");
}

// The samples button is disabled while they are written; the focus it held must not pass to the
// next control in the window (in the app, the bell) but stay with the list and reach the rows.
// The duplicates chip words its count as the count needs: one possible duplicate, then two.
TEST_F(DocumentsPageTest, TheDuplicatesChipAgreesWithItsCount) {
    const std::int64_t first = add("Receipt.pdf");
    const std::int64_t copy = add("Receipt (1).pdf");
    const std::int64_t again = add("Receipt (2).pdf");
    // Writes the flag straight into the documents table. Only the copy is marked and the first
    // document stays unflagged, so two files alike count as one possible duplicate, not two.
    const auto flag = [&](std::int64_t id) {
        store->database().withConnection([&](const SQLConnection& c) {
            c.execute("UPDATE documents SET duplicate_of = ?1, duplicate_reason = 'same file' WHERE id = ?2",
                      {SQLValue(first), SQLValue(id)});
        });
    };
    flag(copy);
    show();
    auto* chip = page->findChild<FilterChip*>(QStringLiteral("import.duplicates"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), QStringLiteral("1 possible duplicate"));
    // The chip found before is read again after the refresh, so the page has to reword the chip it
    // has; one that was replaced would leave this pointer dangling.
    flag(again);
    model->refresh(true);
    settle();
    EXPECT_EQ(chip->text(), QStringLiteral("2 possible duplicates"));
}

TEST_F(DocumentsPageTest, TheFocusOnTheSamplesButtonReachesTheRowsTheyAdd) {
    show();
    // Comes after the page's own controls in the focus chain, as the window's bell does.
    auto* bell = new QPushButton(QStringLiteral("Bell"), page.get());
    bell->show();
    QPushButton* samples = page->emptyState()->samplesButton();
    samples->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(samples->hasFocus());
    // Disabling a widget that has the focus makes Qt hand the focus to the next one in the chain,
    // which would be the bell. The table appears only once the samples have been written and read,
    // hence the long limit.
    samples->click();
    ASSERT_TRUE(test::waitFor([this] { return page->listArea()->shown() == DocumentsList::Shown::table; }, 20000));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused, bell);
    // Focus on a child of the table counts as well, since what matters is that the keyboard has
    // arrived at the rows.
    EXPECT_TRUE(focused == &table() || table().isAncestorOf(focused))
        << "focus went to " << focused->metaObject()->className() << " " << focused->objectName().toStdString();
}

// The ring of a filled button stands apart from its fill: a line of the page's colour inside the edge.
TEST_F(DocumentsPageTest, KeyboardFocusShowsOnAFilledButton) {
    show();
    QPushButton* import = page->emptyState()->importButton();
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        // The window takes a switch in turns of its own, unpainted until it has.
        ASSERT_TRUE(test::waitFor([this] { return page->window()->updatesEnabled(); }, 60000))
            << AppAppearances::rawValue(appearance).toStdString() << ": the window never took the switch";
        import->clearFocus();
        import->setFocus(Qt::TabFocusReason);
        // Lets the focus change and the restyling be delivered before the grab. Without it the
        // picture could still show the button as it was before.
        QApplication::processEvents();
        const QImage shot = page->grab().toImage();
        const QPoint at = import->mapTo(page.get(), QPoint());
        const QColor fill = shot.pixelColor(at + QPoint(8, 6));
        // A strip two pixels wide, two pixels in from the left edge, that leaves out eight pixels
        // at the top and the bottom to stay clear of the corners. For a button 36 high it covers x
        // 2 to 3 and y 8 to 27. The ring has to show there at 3:1 or better against the fill
        // sampled further in.
        const QRect insideEdge(at + QPoint(2, 8), QSize(2, import->height() - 16));
        EXPECT_GE(test::strongestContrast(shot, insideEdge, fill), 3.0)
            << AppAppearances::rawValue(appearance).toStdString();
    }
}

TEST_F(DocumentsPageTest, ASearchWithoutMatchesNamesItAndClearsBack) {
    add("Stromrechnung M\u00e4rz.pdf");
    add("Kontoauszug.pdf");
    show();
    EXPECT_EQ(page->listArea()->shown(), DocumentsList::Shown::table);
    // The count is matched between angle brackets because the label holds rich text. A bare "2"
    // could also match a digit in the markup.
    EXPECT_TRUE(page->header()->countLabel()->text().contains(QStringLiteral(">2<")));
    model->setQuery(QStringLiteral("invoice"));
    // The state is polled instead of settled, as the empty state may only appear once the whole
    // search has come to nothing, not while part of it is still running.
    ASSERT_TRUE(test::waitFor([&] { return page->listArea()->shown() == DocumentsList::Shown::empty; }, 5000))
        << "the search by meaning ends without rows";
    EXPECT_EQ(page->emptyState()->title()->text(), QStringLiteral("No results for \u201cinvoice\u201d"));
    EXPECT_EQ(page->emptyState()->clearButton()->text(), QStringLiteral("Clear Search"));
    // Nothing is waited for after this call, so the button's words and the chip have to follow the
    // filter at once, before any new rows are read.
    model->setStatus(ImportStatus::failed);
    EXPECT_EQ(page->emptyState()->clearButton()->text(), QStringLiteral("Clear Filters"))
        << "a search and a filter: the title names the search, the button clears the filters";
    EXPECT_TRUE(page->header()->chip(QStringLiteral("documents.failed"))->isVisible())
        << "the unreadable chip stays while its filter is on, so it can be turned off";
    shoot("documents-no-results");
    // One click has to drop both the query and the status filter. Both documents are "saved", so
    // with the failed filter still on the table could not come back.
    page->emptyState()->clearButton()->click();
    settle();
    EXPECT_TRUE(model->query().isEmpty());
    EXPECT_EQ(page->listArea()->shown(), DocumentsList::Shown::table);
}

TEST_F(DocumentsPageTest, CheckedRowsShowTheBulkBarAndAHiddenRowLeavesTheSelection) {
    const std::int64_t a = add("Alpha.pdf");
    const std::int64_t b = add("Beta.pdf");
    add("Gamma.pdf", "queued");
    show();
    ASSERT_EQ(table().ids().size(), 3u);
    EXPECT_FALSE(page->bulkBar()->isVisible());
    // toggle() does what a click on a row's checkbox would, without needing its position. Two of
    // the three rows are checked, which leaves the table partly checked.
    table().toggle(a);
    table().toggle(b);
    ASSERT_TRUE(page->bulkBar()->isVisible());
    EXPECT_EQ(page->bulkBar()->label()->text(), QStringLiteral("2 documents selected"));
    shoot("documents-bulk");
    // Delete… reads at 4.5:1 against its own fill in either appearance, also after a switch.
    auto* remove = page->findChild<QPushButton*>(QStringLiteral("documents.bulkDelete"));
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        QApplication::processEvents();
        const QImage drawn = remove->grab().toImage();
        // The fill is sampled near the left edge at half height, and the search for contrast
        // leaves out a border of 6 and 4 pixels. So it is the lettering that is measured against
        // the fill, not the button's outline or what lies behind its corners.
        const QColor fill = drawn.pixelColor(4, drawn.height() / 2);
        EXPECT_GE(test::strongestContrast(drawn, drawn.rect().adjusted(6, 4, -6, -4), fill), 4.5)
            << AppAppearances::rawValue(appearance).toStdString();
    }
    // Beta no longer matches and leaves the selection along with its row. If it stayed checked
    // unseen, the bulk deletion further down would take a document that the user cannot see.
    model->setQuery(QStringLiteral("Alpha"));
    settle();
    EXPECT_EQ(table().checked(), std::set<std::int64_t>{a});
    model->setQuery(QString());
    settle();
    EXPECT_EQ(table().checked(), std::set<std::int64_t>{a}) << "bringing it back does not check it again";
    EXPECT_EQ(page->bulkBar()->label()->text(), QStringLiteral("1 document selected"));

    page->findChild<QPushButton*>(QStringLiteral("documents.bulkDelete"))->click();
    // The box is looked up from the window right after the click, so the click must return while
    // the box is open. A confirmation that ran its own event loop inside the click would never let
    // the test get here.
    auto* box = page->window()->findChild<QMessageBox*>(QStringLiteral("documents.deleteConfirmation"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Delete \u201cAlpha.pdf\u201d?"));
    shoot("documents-delete-confirmation");
    box->findChild<QPushButton*>(QStringLiteral("documents.confirmDelete"))->click();
    // Three rows become two. The emptied selection, the hidden bar and the message are checked
    // only after settle(), once the refresh that follows the deletion is through.
    ASSERT_TRUE(test::waitFor([&] { return table().ids().size() == 2; }, 5000));
    settle();
    EXPECT_TRUE(table().checked().empty());
    EXPECT_FALSE(page->bulkBar()->isVisible());
    EXPECT_EQ(model->message().value_or(QString()), QStringLiteral("Deleted 1 document."));
    EXPECT_FALSE(model->messageIsError());
}

// Files taken in while the list is open arrive as inserted rows: one run at the top in date order,
// runs among the others by name. The table keeps its scroll, the checked row, the cursor and a
// persistent index, the new rows show with their names, and a kept row changed meanwhile repaints.
TEST_F(DocumentsPageTest, TakenInRowsAreInsertedAndTheListKeepsItsPlace) {
    int documents = 0;
    // This test adds 68 documents, more than add() has letters for, so a counter padded to 64
    // digits keeps them distinct. The buffer has 65 characters to make room for the closing zero.
    const auto addNamed = [&](const QString& name, const char* status) {
        char sha[65];
        std::snprintf(sha, sizeof sha, "%064d", ++documents);
        store->documents().addDocument(sha, name.toStdString(), 1000, status, "drop", {});
    };
    for (int i = 0; i < 40; ++i)
        addNamed(QStringLiteral("Beleg %1 M\u00e4rz.pdf").arg(i, 2, 10, QLatin1Char('0')), "saved");
    show(1200);
    // By date the seven new rows form one run, so one rowsInserted signal is expected. By name
    // three batches of seven land behind three different rows, 21 rows in three runs. The table
    // grows from 40 to 47 and then to 68 rows, as the second case goes on from the first.
    const struct {
        LibrarySort sort;
        std::vector<const char*> after; // each batch's names follow this one's
        int inserted;
    } cases[] = {{LibrarySort::date, {"Beleg 39"}, 1}, {LibrarySort::name, {"Beleg 05", "Beleg 20", "Beleg 39"}, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sort));
        model->setSort(c.sort);
        settle();
        LibraryRows& rows = *qobject_cast<LibraryRows*>(table().model());
        const std::int64_t checked = rows.row(12)->id, cursor = rows.row(13)->id;
        table().setChecked({checked});
        table().setCursor(cursor);
        QScrollBar* scroll = table().verticalScrollBar();
        ASSERT_GT(scroll->maximum(), 0);
        scroll->setValue(scroll->maximum() / 3);
        const int scrolled = scroll->value();
        // Qt moves a persistent index along when rows are inserted and invalidates it on a reset.
        // By date, with seven rows coming in at the top, it goes from row 14 to row 21 and must
        // still name the same document.
        const QPersistentModelIndex kept = rows.index(14, LibraryRows::name);
        const std::int64_t keptID = rows.row(14)->id;
        // The spies are set only after the new sort has settled, so the reordering that setSort()
        // brings about is not counted as part of the refresh.
        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy repainted(&rows, &QAbstractItemModel::dataChanged);
        // Written before the refresh, so the changed row and the new ones arrive together. The
        // count is 3 in the first case and 5 in the second, so it differs between them.
        store->documents().setPageCount(c.inserted + 2, keptID);
        const int before = rows.rowCount();
        std::vector<QString> names;
        // The letter comes from the number of runs, "B" for one and "D" for three, so the second
        // case adds names that the first has not used. For example "Beleg 39 Nachtrag B0" belongs
        // to the date case and "Beleg 39 Nachtrag D0" to the name case.
        for (const char* after : c.after)
            for (int i = 0; i < 7; ++i)
                names.push_back(
                    QString::fromUtf8(after) +
                    QStringLiteral(" Nachtrag %1%2 \u00dcberweisung.pdf").arg(QChar(u'A' + c.inserted)).arg(i));
        for (const QString& name : names) addNamed(name, "queued");
        model->refresh(true);
        ASSERT_TRUE(test::waitFor([&] { return rows.rowCount() == before + static_cast<int>(names.size()); }, 5000));
        settle();
        EXPECT_EQ(reset.count(), 0);
        EXPECT_EQ(inserted.count(), c.inserted);
        // Keeping its place means that the scroll bar's value stays, even though rows were added
        // above.
        EXPECT_EQ(scroll->value(), scrolled);
        EXPECT_EQ(table().checked(), std::set<std::int64_t>{checked});
        EXPECT_EQ(table().cursor(), std::optional<std::int64_t>(cursor));
        ASSERT_TRUE(kept.isValid());
        EXPECT_EQ(rows.data(kept, LibraryRows::idRole).toLongLong(), keptID);
        EXPECT_EQ(rows.row(kept.row())->pages, std::optional<std::int64_t>(c.inserted + 2));
        // Exactly one change is allowed, for the row whose page count was written. Rows that
        // merely moved down must not be announced as changed.
        ASSERT_EQ(repainted.count(), 1);
        EXPECT_EQ(repainted.at(0).at(0).value<QModelIndex>().row(), kept.row());
        std::vector<std::int64_t> listed;
        std::set<QString> shown;
        for (int i = 0; i < rows.rowCount(); ++i) {
            listed.push_back(rows.row(i)->id);
            shown.insert(rows.data(rows.index(i, LibraryRows::name)).toString());
        }
        EXPECT_EQ(table().ids(), listed);
        // The ids the table reports, the rows of its item model and the rows of the import model
        // must agree in order as well as in content. An insertion at the wrong place would leave
        // the right number of rows but fail here.
        EXPECT_EQ(listed, [&] {
            std::vector<std::int64_t> ids;
            for (const LibraryRow& row : model->rows()) ids.push_back(row.id);
            return ids;
        }());
        for (const QString& name : names) EXPECT_EQ(shown.count(name), 1u) << name.toStdString();
    }
}

// A row changed in place, such as a page count arriving, repaints that row and nothing else.
TEST_F(DocumentsPageTest, AChangedRowRepaintsOnlyItself) {
    for (const char* name : {"Alpha.pdf", "Beta.pdf", "Gamma.pdf", "Delta.pdf", "Epsilon.pdf"}) add(name);
    show(1200);
    // Gathers the area of every paint event and returns false, so the table still paints as usual.
    // It is destroyed at the end of the test, before the page, and Qt then takes the filter off by
    // itself.
    struct PaintWatch : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } watch;
    // An item view draws its rows on the viewport, so the paint events have to be watched there
    // and not on the table itself.
    table().viewport()->installEventFilter(&watch);
    QTest::qWait(50);
    LibraryRows& rows = *qobject_cast<LibraryRows*>(table().model());
    const std::int64_t id = rows.row(2)->id;
    const QRect rect = table().visualRect(rows.index(2, 0));
    // Forgets the first paints of the shown window, which the wait above has let through. From
    // here on only the change counts.
    watch.painted = QRegion();
    store->documents().setPageCount(7, id);
    model->refresh(true);
    ASSERT_TRUE(test::waitFor([&] { return rows.row(2)->pages == 7 && !watch.painted.isEmpty(); }, 5000));
    settle();
    // Gives a late repaint time to arrive. Without this wait a second, larger paint that comes
    // just after the row's own would go unnoticed.
    QTest::qWait(50);
    EXPECT_EQ(watch.painted, QRegion(rect));
}

// A commit's row comes in the same turn of the library lane as the counts it changed: it shows
// while work that a page queued on hearing the change still holds the lane.
TEST_F(DocumentsPageTest, ACommittedRowShowsWithoutAnotherTurnOfTheLibraryLane) {
    const std::int64_t id = add("Corner Market.pdf", "queued");
    // Gives the document its one page with text before finishDocument() is called, which is what
    // is to turn the row to saved.
    store->documents().setPageCount(1, id);
    store->documents().savePage(id, 1, "Corner Market", std::nullopt, std::nullopt, "text", std::nullopt, 0,
                                std::nullopt);
    show(1200);
    LibraryRows& rows = *qobject_cast<LibraryRows*>(table().model());
    ASSERT_NE(rows.row(0)->status, ImportStatus::saved);
    // Makes commits to this store raise LibraryChanges::changed, which both the page's update and
    // the holding task below start from. It is paired with stopFollowing() at the end.
    LibraryChanges::shared().follow(*store);
    std::promise<void> release;
    // Releases the lane when the test leaves its scope, also when an ASSERT returns early.
    // Otherwise the task would wait for good and the library could not close in TearDown. It is
    // declared after the promise, so it is destroyed while the promise still exists.
    struct Release {
        std::promise<void>& promise;
        ~Release() { promise.set_value(); }
    } released{release};
    QObject holder;
    bool holding = false;
    QObject::connect(&LibraryChanges::shared(), &LibraryChanges::changed, &holder,
                     [&holder, &holding, held = release.get_future().share()] {
                         // Only the first change queues the blocking task; a later one would find
                         // the flag set and return. The future is a shared one so that the
                         // callbacks holding it can be copied.
                         if (std::exchange(holding, true)) return;
                         AppTasks::shared().library(
                             &holder, [held](ImportStore&) { held.wait(); }, [](const Outcome<Done>&) {});
                     });
    store->documents().finishDocument(id);
    // The lane stays held during this wait. A row that needed another turn would queue behind the
    // holder and the five seconds would run out, so success means the row came along with the
    // counts.
    EXPECT_TRUE(test::waitFor([&] { return rows.row(0)->status == ImportStatus::saved; }, 5000));
    EXPECT_EQ(model->counts().saved, 1);
    LibraryChanges::shared().stopFollowing(*store);
}

// Refreshes asked for while the library lane is busy are read once, by the newest: those it
// overtook read nothing on the lane.
TEST_F(DocumentsPageTest, RefreshesOvertakenOnTheLaneReadNothing) {
    for (const char* name : {"Alpha.pdf", "Beta.pdf"}) add(name);
    show(1200);
    // Returns how many reads the lane does for a number of refreshes queued while it is held:
    // block the lane, queue the refreshes, start counting, let go and wait until the model is
    // idle.
    const auto laneReadsOf = [this](int refreshes) {
        std::promise<void> release;
        std::promise<std::thread::id> lane;
        QObject holder;
        AppTasks::shared().library(
            &holder,
            [&lane, held = release.get_future().share()](ImportStore&) {
                lane.set_value(std::this_thread::get_id());
                held.wait();
            },
            [](const Outcome<Done>&) {});
        // get() returns only once the blocking task is running. That ensures that all the
        // refreshes line up behind it and none slips through before the counting starts.
        const std::thread::id laneThread = lane.get_future().get();
        for (int i = 0; i < refreshes; ++i) model->refresh(true);
        // The recorder may be called from several threads, so the counter is atomic. Only the
        // begin record of a read made on the lane's own thread counts, which keeps a read from
        // being counted at both its start and its end.
        std::atomic<int> reads = 0;
        const auto previous = Perf::setRecorder([&reads, laneThread](const PerfRecord& record) {
            // A refresh reads through the read connection, the lane's other work through its own.
            if (record.kind == PerfRecord::Kind::begin && (record.name == "db.run" || record.name == "db.read") &&
                std::this_thread::get_id() == laneThread)
                ++reads;
        });
        release.set_value();
        settle();
        // The recorder refers to the local counter and must be replaced before this function
        // returns, or a later read would write to a variable that is gone.
        Perf::setRecorder(previous);
        return reads.load();
    };
    // One refresh sets the measure, and it has to be above zero so that the comparison is not
    // between two zeros. If one refresh took three reads, ten that each did their work would take
    // thirty; here they must still take three.
    const int once = laneReadsOf(1);
    EXPECT_GT(once, 0);
    EXPECT_EQ(laneReadsOf(10), once);
}

// The row painter keeps its shaped texts: a row painted again after the appearance changed, or
// after the list narrowed, looks as a fresh list paints it; locking the library lets them go.
TEST_F(DocumentsPageTest, ARowPaintedAgainLooksAsAFreshListPaintsIt) {
    add("Jahresabrechnung Stadtwerke M\u00fcnchen \u2013 Stra\u00dfenbeleuchtung und Gr\u00fcnfl\u00e4chen 2024.pdf");
    add("Kontoauszug M\u00e4rz \u8acb\u6c42\u66f8.pdf", "queued");
    // Grabs the area of the first two rows from the viewport, so the header and the rest of the
    // page do not enter the comparison.
    const auto rowsImage = [this] {
        const QRect rect =
            table().visualRect(table().model()->index(0, 0)).united(table().visualRect(table().model()->index(1, 0)));
        return table().viewport()->grab(rect).toImage();
    };
    show(1200);
    const QImage light = rowsImage();
    AppAppearances::apply(AppAppearance::dark);
    const QImage darkAfterLight = rowsImage();
    // Makes sure the switch changed the picture at all. Otherwise the comparison with a fresh list
    // could hold although neither followed the appearance.
    EXPECT_FALSE(darkAfterLight == light);
    // A new page starts without any kept texts, so it shows how the rows should look in dark. The
    // picture taken before came from the page that had already painted them in light.
    show(1200);
    EXPECT_TRUE(rowsImage() == darkAfterLight) << "the texts take the new appearance's colours";
    page->resize(820, 800);
    QTest::qWait(20);
    const QImage narrowed = rowsImage();
    show(820);
    EXPECT_TRUE(rowsImage() == narrowed) << "the names elide to the new width";

    // Texts have to be kept at this point, or the zero after the closing would prove nothing.
    EXPECT_GT(table().rowDelegate()->textsKept(), 0u);
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    EXPECT_EQ(table().rowDelegate()->textsKept(), 0u) << "no name is kept once the library is locked";
    // TearDown closes the library and waits for the signal, so the library has to be open again by
    // then.
    AppTasks::shared().openLibrary(store);
}

TEST_F(DocumentsPageTest, AHiddenPageChangesNothingUntilItIsShownAgain) {
    add("Alpha.pdf");
    add("Beta.pdf");
    show();
    LibraryRows& rows = *qobject_cast<LibraryRows*>(table().model());
    QLabel* count = page->header()->countLabel();
    const QString counted = count->text();
    page->hide();
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    add("Gamma.pdf", "queued");
    add("Delta.pdf", "queued");
    model->refresh(true);
    // The model takes in all four rows while the page is hidden. It is the table and the count
    // label that hold back, as the next checks show.
    ASSERT_TRUE(test::waitFor([this] { return model->rows().size() == 4; }, 5000));
    settle();
    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(count->text(), counted);
    // Nothing is waited for after show(), so the page has to catch up while it is being shown. The
    // two new rows arrive as one run and without a reset.
    page->show();
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(table().ids().size(), 4u);
    EXPECT_NE(count->text(), counted);
    EXPECT_TRUE(count->text().contains(QStringLiteral(">4<")));
}

TEST_F(DocumentsPageTest, ADeletionThatFailsIsAnError) {
    const std::int64_t reading = add("Being read.pdf", "reading");
    const std::int64_t gone = add("Gone.pdf");
    show();
    // Deletes the document behind the page's back and without a refresh, so the table still lists
    // it and it can be checked. Together with the one being read this makes two documents that
    // cannot be deleted.
    store->duplicates().deleteDocument(gone);
    table().toggle(reading);
    table().toggle(gone);
    page->deleteCommand();
    auto* box = page->window()->findChild<QMessageBox*>(QStringLiteral("documents.deleteConfirmation"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Delete 2 Documents?"));
    box->findChild<QPushButton*>(QStringLiteral("documents.confirmDelete"))->click();
    ASSERT_TRUE(test::waitFor([&] { return model->message().has_value(); }, 5000));
    settle();
    // Only the start of the message is compared, since the reason that follows the colon is not
    // what this test is about.
    EXPECT_TRUE(model->message()->startsWith(QStringLiteral("Deleted 0 documents. 2 documents couldn't be deleted: ")))
        << model->message()->toStdString();
    EXPECT_TRUE(model->messageIsError());
    EXPECT_TRUE(table().checked().empty()) << "the failed ones leave the selection too";
}

TEST_F(DocumentsPageTest, TheDeleteCommandTakesTheCursorWhenNothingIsChecked) {
    const std::int64_t a = add("Alpha.pdf");
    show();
    // Nothing is checked and a fresh list has no cursor yet, so the command has nothing to delete
    // and must not open the confirmation.
    page->deleteCommand();
    EXPECT_FALSE(page->window()->findChild<QMessageBox*>(QStringLiteral("documents.deleteConfirmation")));
    table().setCursor(a);
    page->deleteCommand();
    auto* box = page->window()->findChild<QMessageBox*>(QStringLiteral("documents.deleteConfirmation"));
    ASSERT_TRUE(box);
    // The ids to be deleted are held by the menus while the box is open, so this shows that the
    // cursor's row was taken. Rejecting the box afterwards ends the question without deleting.
    EXPECT_EQ(menus->deleting(), std::set<std::int64_t>{a});
    box->reject();
}

TEST_F(DocumentsPageTest, TheHeaderSortsChecksAllAndClicksMoveOnlyTheCursor) {
    const std::int64_t a = add("Alpha.pdf");
    const std::int64_t b = add("Beta.pdf");
    show();
    DocumentTableHeader* header = table().header();
    // The first click on a title sorts by it and a second click on the same title turns the order
    // round: Alpha, Beta becomes Beta, Alpha.
    header->clickTitle(LibrarySort::name);
    EXPECT_EQ(model->sort(), LibrarySort::name);
    EXPECT_FALSE(model->reversed());
    EXPECT_EQ(table().ids(), (std::vector<std::int64_t>{a, b}));
    header->clickTitle(LibrarySort::name);
    EXPECT_TRUE(model->reversed());
    EXPECT_EQ(table().ids(), (std::vector<std::int64_t>{b, a}));
    header->clickTitle(LibrarySort::amount);
    EXPECT_EQ(model->sort(), LibrarySort::amount);
    EXPECT_FALSE(model->reversed()) << "another title always starts unreversed";

    table().toggle(a);
    // Five pixels beside the middle of the checkbox column must work as well as the exact middle,
    // which the next click uses. With one of two rows checked the click clears the table, and with
    // none checked it checks them all.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(DocumentsGrid::checkboxWidth / 2 + 5, 24));
    EXPECT_TRUE(table().checked().empty()) << "a partly checked table is cleared by the header checkbox";
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(DocumentsGrid::checkboxWidth / 2, 24));
    EXPECT_EQ(table().checked(), (std::set<std::int64_t>{a, b}));

    const QRect second = table().visualRect(table().model()->index(1, 0));
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, second.center());
    // The order by amount is not laid down here, so the second row is asked of the table instead
    // of being named as a or b.
    EXPECT_EQ(table().cursor(), table().ids()[1]);
    EXPECT_EQ(table().checked(), (std::set<std::int64_t>{a, b}));
    EXPECT_TRUE(table().hasFocus());
    // Escape clears only the checks. The cursor stays where the click put it, and Return then
    // opens that row through the open hook.
    QTest::keyClick(&table(), Qt::Key_Escape);
    EXPECT_TRUE(table().checked().empty());
    QTest::keyClick(&table(), Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<std::int64_t>{table().ids()[1]});
    shoot("documents-table");
}

TEST_F(DocumentsPageTest, ColumnsHideByWidthAndTheTypeColumnHoldsItsLongestWords) {
    add("Alpha.pdf");
    show(1400);
    EXPECT_TRUE(table().effectiveHidden().empty());
    page->resize(760, 800);
    QTest::qWait(20);
    EXPECT_FALSE(table().effectiveHidden().empty());
    EXPECT_TRUE(page->header()->stacked() || page->header()->filterBar()->width() > 0);
    shoot("documents-narrow");
    const QFontMetrics metrics(appFont(14));
    // The longest words the column has to show must fit with eight pixels to spare. A longer kind
    // added later belongs in this list, or it could be cut off unnoticed.
    for (const char* kind : {"card_statement", "bank_statement", "insurance_policy", "id_document"})
        EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(humanizedKey(kind))),
                  DocumentsGrid::width(DocumentsColumn::type) - 8)
            << kind;
}

// The Added column reads the moment in the locale's numeric date, without time, over the time to
// the minute, each within the column's width.
TEST(DocumentRowTextsTest, TheAddedColumnReadsANumericDateOverTheTimeToTheMinute) {
    const QFontMetrics day(appFont(14));
    const QFontMetrics time(appFont(12));
    const int room = DocumentsGrid::width(DocumentsColumn::added) - 8;
    static const QRegularExpression numbers(QStringLiteral("\\d+"));
    // The moments are chosen for their edges: a day and month of one digit, the last second of a
    // year, and a time just after midnight. At 23:59:59 the text has to read 23:59 and not round
    // up into the next day.
    for (const QDateTime& added :
         {QDateTime(QDate(2027, 1, 5), QTime(7, 48, 30)), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)),
          QDateTime(QDate(2026, 9, 27), QTime(0, 0, 5))}) {
        const double at = static_cast<double>(added.toSecsSinceEpoch());
        const QString dayText = addedDayText(at);
        const QString timeText = addedTimeText(at);
        QList<int> read;
        for (const QRegularExpressionMatch& n : numbers.globalMatch(dayText)) read << n.captured().toInt();
        // Sorting both lists leaves the order of day, month and year to the locale. "05.01.2027"
        // and "1/5/2027" both read as 1, 5, 2027, while a year cut to two digits would give 27 and
        // fail.
        std::sort(read.begin(), read.end());
        QList<int> wanted{added.date().day(), added.date().month(), added.date().year()};
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(read, wanted) << dayText.toStdString();
        // Rules out a month written as a name, in any script.
        EXPECT_FALSE(dayText.contains(QRegularExpression(QStringLiteral("\\p{L}")))) << dayText.toStdString();
        EXPECT_EQ(timeText, timeOfDayText(QTime(added.time().hour(), added.time().minute())));
        EXPECT_LE(day.horizontalAdvance(dayText), room) << dayText.toStdString();
        EXPECT_LE(time.horizontalAdvance(timeText), room) << timeText.toStdString();
    }
}

TEST_F(DocumentsPageTest, TheCompactListHasNoHeaderAndTwoLineRows) {
    add("Alpha.pdf", "queued");
    show(340, true);
    EXPECT_FALSE(table().header()->isVisible());
    // Even with thumbnails of normal size a compact row has to be lower than a full row without
    // any.
    EXPECT_LT(DocumentRowDelegate::rowHeight(true, DocumentsThumbnailSize::normal),
              DocumentRowDelegate::rowHeight(false, DocumentsThumbnailSize::none));
    shoot("documents-compact");
}

// At the list's narrowest the view menus stay whole, Layout included: the sort title gives way,
// visibly, and says itself whole in its tooltip.
TEST_F(DocumentsPageTest, TheViewMenusStayWholeInTheNarrowestList) {
    add("Alpha.pdf");
    show(340, true);
    // Placed as the split beside the preview places it, narrower than a window of its own may be.
    QWidget holder;
    // Qt hides a widget when it gets a new parent, which is why the page is shown again below. The
    // holder now deletes its children too, so nothing may return from the test before the page is
    // taken out again; the checks in between are therefore EXPECTs, which go on after a failure.
    page->setParent(&holder);
    holder.resize(600, 800);
    holder.show();
    page->show();
    // Narrow, wider and narrow again, so the sort title has to be cut, come back whole and be cut
    // once more. A title shortened from its already shortened text would fail at 340.
    for (const int width : {240, 340, 240}) {
        SCOPED_TRACE(width);
        page->setGeometry(0, 0, width, 800);
        QTest::qWait(20);
        const DocumentsHeader* head = page->header();
        const DocumentsViewMenus* row = head->viewMenus();
        // right() is the last pixel inside a rectangle, x plus width minus 1, so it is compared
        // with the width less one.
        EXPECT_LE(row->geometry().right(), head->filterBar()->width() - 1);
        for (const QToolButton* button : {row->filterButton(), row->sortButton(), row->layoutButton()}) {
            EXPECT_TRUE(button->isVisible());
            EXPECT_LE(button->geometry().right(), row->width() - 1) << button->text().toStdString();
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
        const QString sort = row->sortButton()->text();
        if (width == 240)
            EXPECT_TRUE(sort.startsWith(QStringLiteral("Sort")) && sort.endsWith(QChar(0x2026))) << sort.toStdString();
        else
            EXPECT_EQ(sort, QStringLiteral("Sort: Document Date"));
        EXPECT_EQ(row->sortButton()->toolTip(), QStringLiteral("Sort by document date, newest first"));
    }
    const QByteArray folder = qgetenv("QOR_SCREENSHOTS");
    if (!folder.isEmpty())
        page->grab().save(QString::fromUtf8(folder) + QStringLiteral("/documents-compact-narrowest.png"));
    page->setParent(nullptr); // the fixture owns it
}

// Each page made apart from any window, as the main window and the bench make them, holds the
// application's look for all its parts: none polished while the page is built (measured for its
// size) takes a copy of the sheet of its own, read once for it and again when the page is shown.
TEST_F(DocumentsPageTest, ThePartsOfAPageBeingBuiltTakeTheirLookFromIt) {
    add("Alpha.pdf");
    model = std::make_unique<ImportQueueModel>(store, std::make_shared<ImportBatch>(), nullptr);
    menus = std::make_unique<DocumentMenu>(model.get(), DocumentMenu::Hooks{});
    const QString sheet = appStyleSheet();
    // Every string contains the empty one, so with an empty sheet each part would seem to hold a
    // copy and the test would fail for the wrong reason.
    ASSERT_FALSE(sheet.isEmpty());
    // Functions instead of finished pages, so each page is built in its own turn and is gone
    // before the next one is made. None of them is ever shown, which is the state the test is
    // about.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> pages = {
        {"the list",
         [&] { return std::make_unique<DocumentsPage>(model.get(), menus.get(), DocumentsPage::Hooks{}, false); }},
        {"the list beside the preview",
         [&] { return std::make_unique<DocumentsLayoutView>(model.get(), menus.get(), DocumentsPage::Hooks{}); }},
        {"the Import page", [&] { return std::make_unique<UploadPage>(model.get(), UploadPage::Actions{}); }},
    };
    for (const auto& [name, make] : pages) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QWidget> page = make();
        QStringList held;
        for (const QWidget* part : page->findChildren<QWidget*>())
            if (part->styleSheet().contains(sheet))
                held << QString::fromLatin1(part->metaObject()->className()) + QLatin1Char(' ') + part->objectName();
        EXPECT_TRUE(held.isEmpty()) << held.join(QStringLiteral(", ")).toStdString();
        // Measured while built, so the check means something.
        QStringList polished;
        for (const QWidget* part : page->findChildren<QWidget*>())
            if (part->testAttribute(Qt::WA_WState_Polished)) polished << part->metaObject()->className();
        // A part is polished when it is first measured or shown. As nothing was shown, polished
        // parts prove that measuring took place while the page was built, so the empty list above
        // is not empty for lack of work.
        EXPECT_GT(polished.size(), 1) << polished.join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace
} // namespace qor
