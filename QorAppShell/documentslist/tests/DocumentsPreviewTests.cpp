// Dragging documents out of the list, the list beside its preview, the drop overlay and the view
// menus, over real libraries with real PDFs. Screens are saved to QOR_SCREENSHOTS when that names
// a folder.

#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "documentslist/DocumentDragOut.h"
#include "documentpage/DocumentFileDrag.h"
#include "library/DocumentMenu.h"
#include "documentpage/DocumentPageActions.h"
#include "documentpage/DocumentPageModel.h"
#include "documentpage/DocumentPageView.h"
#include "documentslist/DocumentTable.h"
#include "documentslist/DocumentsColumns.h"
#include "documentslist/DocumentsEmptyState.h"
#include "documentslist/DocumentsHeader.h"
#include "documentslist/DocumentsLayoutView.h"
#include "documentslist/DocumentsSplit.h"
#include "documentslist/DocumentsViewMenus.h"
#include "upload/DropOverlay.h"
#include "documentpage/PdfDocumentView.h"
#include "documentpage/PdfPane.h"
#include "library/ImportQueueModel.h"
#include "guitesting/TestSupport.h"
#include "upload/UploadPage.h"

#include <documents/ImportBatch.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/custody/CustodyStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/DuplicateStore.h>
#include <store/documents/LibraryRowStore.h>
#include <QorPages/SamplePDF.h>

#include <QAccessible>
#include <QVBoxLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace qor {
namespace {

// With the variable unset this returns before the wait, so ordinary runs spend no time here. The
// result of the save is not checked: a picture that can't be written does not fail a test.
void shoot(QWidget& widget, const char* name) {
    const QByteArray folder = qgetenv("QOR_SCREENSHOTS");
    if (folder.isEmpty()) return;
    // The wait runs the event loop, so pending layouts and repaints are done before the widget is
    // grabbed.
    QTest::qWait(300);
    widget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name) + ".png");
}

// Gives each test a library of its own, opened through the shared AppTasks. That object outlives
// the test, so whatever is opened here has to be closed again before the next test starts.
class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        // Cleared before the library and any widget exist, so that a test starts from the default
        // layout, widths and notices and not from what an earlier one stored.
        test::clearSettings();
        store = test::makeLibraryStore();
        AppTasks::shared().openLibrary(store);
    }
    // The appearance is shared by the whole process, so a test that ends in dark must not pass it
    // on. A test that closed its library itself leaves here early, since no second closing signal
    // would come.
    void TearDown() override {
        AppAppearances::apply(AppAppearance::light);
        if (!AppTasks::shared().hasLibrary()) return;
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        // QSignalSpy::wait() counts only a signal that arrives while it waits, so this relies on
        // the closing to finish later, through the event loop. Without the wait the next test
        // could open its library while this one is still closing.
        ASSERT_TRUE(closed.wait(60000));
    }
    // Writes a one-page PDF, imports it and looks its row up by name. The row is read right after
    // intake() returns, with no waiting. Names must differ within a test, because the first row
    // with the name is taken; 0 means that no row has it.
    std::int64_t add(const std::string& name, const std::string& text) {
        const QString path = files.filePath(QString::fromStdString(name));
        SamplePDF::write({text, "Total 12.50"}, path.toStdString());
        ImportIntake::intake({path.toStdString()}, *store, "picked");
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) return row.id;
        return 0;
    }
    // Reads the rows afresh on each call, so the answer reflects the store as it is now. An
    // unknown id gives a default row, not an error.
    LibraryRow row(std::int64_t id) {
        for (const LibraryRow& each : store->rows().libraryRows())
            if (each.id == id) return each;
        return {};
    }
    // Counts the custody entries of type "exported" for one document; each match adds 1 to the sum
    // as a bool. The drag tests use it to tell a copy that was handed out from one that was only
    // prepared.
    int exported(std::int64_t id) {
        int n = 0;
        for (const auto& [type, document] : store->custody().custodyTypes()) n += type == "exported" && document == id;
        return n;
    }
    // The content as the store holds it, found through the row's hash. An exported copy is
    // compared with this and not with the PDF the test wrote.
    QByteArray stored(std::int64_t id) {
        const auto data = store->fileData(row(id).sha256);
        return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    }

    std::shared_ptr<ImportStore> store;
    QTemporaryDir files;
};

class DragOutTest : public LibraryFixture {
protected:
    // The folder the dragged copies are written under, so a test can check where they land and
    // that nothing was left. As a member it exists before SetUp() and outlasts TearDown(), in
    // which closing the library may still remove copies.
    test::PrivateRuntimeFolder runtime;
};

// Follows one drag through its stages: built, ready, asked for its files, asked again, and the
// library closed. At each stage it checks the files on disk and the custody entries together,
// since a decrypted copy without its entry would go unrecorded.
TEST_F(DragOutTest, SeveralRowsAreHandedOutOnlyWhenAskedEachWithItsCustody) {
    const auto first = add("Statement May.pdf", "Statement May");
    const auto second = add("Rent.pdf", "Rent June");
    // The twin keeps the id and content of the second document and changes only the file name, so
    // the two rows clash in name alone.
    LibraryRow twin = row(second);
    twin.fileName = "Statement May.pdf"; // a second copy under the same name gets a name of its own
    std::vector<QString> messages;
    DocumentDragOut::Ends ends;
    ends.message = [&](const QString& text, bool) { messages.push_back(text); };
    // No QDrag takes this data over here, so the test owns it. It is declared after the messages
    // that its callback writes to, and is therefore destroyed before them.
    std::unique_ptr<DocumentFileDrag> drag(DocumentDragOut::dragData(store, {row(first), twin}, ends));

    // Our own drop targets see the marker and never ask for the files.
    EXPECT_TRUE(drag->hasFormat(DocumentFileDrag::ownFormat));
    // The empty answer alone would not show that the files were left alone; the checks below, of
    // no written path and no custody entry, do.
    EXPECT_TRUE(UploadPage::localFiles(drag.get()).isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return drag->ready(); }, 5000));
    // Being ready must not mean being written. The pause gives a copy made too early the time to
    // show up before its absence is checked.
    QTest::qWait(200);
    EXPECT_TRUE(drag->writtenPaths().isEmpty());
    EXPECT_EQ(exported(first) + exported(second), 0);

    // This first call for the addresses is what writes the files. A drop target in another program
    // would cause the same by reading the URLs.
    const QList<QUrl> urls = drag->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(QFileInfo(urls[0].toLocalFile()).fileName(), QStringLiteral("Statement May.pdf"));
    // The number goes before the extension, so the copy still opens as a PDF. The first row keeps
    // its name unchanged.
    EXPECT_EQ(QFileInfo(urls[1].toLocalFile()).fileName(), QStringLiteral("Statement May 2.pdf"));
    EXPECT_EQ(QFileInfo(urls[0].toLocalFile()).dir(), QFileInfo(urls[1].toLocalFile()).dir());
    // The copies lie two levels down: the runtime folder, then one folder for the drag, then the
    // files. Taking the parent of a file's folder must therefore give the runtime folder.
    EXPECT_EQ(QFileInfo(QFileInfo(urls[0].toLocalFile()).path()).path(), runtime.path());
    // In Qt's permission flags 0x0070 is the group and 0x0007 is everyone else. A folder with
    // 0x7700, for its owner only, gives 0 here; one that others may list, with 0x0004, does not.
    EXPECT_EQ(QFileInfo(QFileInfo(urls[0].toLocalFile()).path()).permissions() & 0x0077, 0);
    // The entries are polled for, as they may be recorded after urls() has returned.
    ASSERT_TRUE(test::waitFor([&] { return exported(first) == 1 && exported(second) == 1; }, 5000));
    // Pairs each address with its document, which also proves that the order of the rows is kept
    // and that the twin carries the second document's bytes.
    for (const auto& [url, id] : {std::pair(urls[0], first), std::pair(urls[1], second)}) {
        QFile written(url.toLocalFile());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), stored(id));
    }
    // Asking again writes nothing more.
    EXPECT_EQ(drag->urls(), urls);
    // An entry for a second export could also arrive late, so the count is taken only after a
    // pause.
    QTest::qWait(200);
    EXPECT_EQ(exported(first), 1);
    // The first copy ever written tells that it isn't encrypted; the second says nothing.
    ASSERT_TRUE(test::waitFor([&] { return !messages.empty(); }, 2000));
    // Time for a second notice to arrive; the comparison that follows would then find two messages
    // instead of one.
    QTest::qWait(100);
    EXPECT_EQ(messages, std::vector<QString>{DocumentPageActions::copyNoticeMessage});

    // Locking removes the copies at once.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    // TearDown() finds no open library after this and only resets the appearance.
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    EXPECT_FALSE(QFileInfo::exists(urls[0].toLocalFile()));
}

// One missing document fails the whole drag: the row that is still there is not written either,
// and a single message covers both.
TEST_F(DragOutTest, ADocumentGoneBeforeTheDropWritesNothingAndSaysWhy) {
    const auto id = add("Statement May.pdf", "Statement May");
    LibraryRow gone = row(id);
    // Only the id is changed to one that no row has. The hash and the name still fit a stored
    // document, so the failure has to come from looking the document up by its id.
    gone.id = 4242;
    std::vector<std::pair<QString, bool>> messages;
    DocumentDragOut::Ends ends;
    ends.message = [&](const QString& text, bool error) { messages.emplace_back(text, error); };
    std::unique_ptr<DocumentFileDrag> drag(DocumentDragOut::dragData(store, {row(id), gone}, ends));
    ASSERT_TRUE(test::waitFor([&] { return drag->ready(); }, 5000));
    EXPECT_TRUE(drag->urls().isEmpty());
    EXPECT_TRUE(drag->writtenPaths().isEmpty());
    // Not even the drag's own folder may stay behind, hence the look at the runtime folder itself
    // and not only at the list of written paths.
    EXPECT_TRUE(runtime.entries().isEmpty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].first.startsWith(QStringLiteral("Couldn't export a copy: ")))
        << messages[0].first.toStdString();
    // The second value marks the message as an error, which sets it apart from the notice after a
    // successful copy.
    EXPECT_TRUE(messages[0].second);
    EXPECT_EQ(exported(id), 0);
}

TEST_F(DragOutTest, WithoutAPrivateRuntimeFolderNothingIsDecryptedAndTheMessageSaysWhy) {
    const auto id = add("Statement May.pdf", "Statement May");
    // Unset only after the import, so the drag alone meets the missing folder.
    qunsetenv("XDG_RUNTIME_DIR");
    std::vector<std::pair<QString, bool>> messages;
    DocumentDragOut::Ends ends;
    ends.message = [&](const QString& text, bool error) { messages.emplace_back(text, error); };
    std::unique_ptr<DocumentFileDrag> drag(DocumentDragOut::dragData(store, {row(id)}, ends));
    // The drag still becomes ready. The missing folder makes the request for the files come back
    // empty; it must not leave the drag waiting for ever.
    ASSERT_TRUE(test::waitFor([&] { return drag->ready(); }, 5000));
    EXPECT_TRUE(drag->urls().isEmpty());
    EXPECT_EQ(messages,
              (std::vector<std::pair<QString, bool>>{
                  {QStringLiteral("Couldn't export a copy: ") + DocumentFileDrag::noPrivateFolderText, true}}));
    // No custody entry either, since no copy left the library.
    EXPECT_EQ(exported(id), 0);
}

TEST(DragOutRules, IconsFanAndWindowsLandOnTheDropPointInsideTheScreen) {
    test::app();
    // Measures the drag picture for a number of documents. Each one after the first widens it by 4
    // and the fourth is the last to count: 48 for one, 48 + 2 * 4 = 56 for three, 48 + 3 * 4 = 60
    // for four and also for nine.
    const auto side = [](std::size_t n) { return DocumentDragOut::icons(n, 1.0).width(); };
    EXPECT_EQ(side(1), 48);
    EXPECT_EQ(side(3), 56);
    EXPECT_EQ(side(4), 60);
    EXPECT_EQ(side(9), 60);

    const QRect screen(0, 0, 1400, 900);
    struct Case {
        QSize window;
        QPoint drop;
        // The screen area the window has to stay in. Without one the computed position is used as
        // it is.
        std::optional<QRect> area;
        QPoint expected;
    };
    // The start is x = drop x minus half the width, y = drop y minus 12. First case: 700 - 450 =
    // 250 and 20 - 12 = 8. Second: 940 and 388 would reach past 1400 and 900, so they become 1400
    // - 900 = 500 and 900 - 860 = 40. Fourth: nothing fits, so x becomes 1400 - 1600 = -200, while
    // y would be -100 and is held at 0, which keeps the top edge in reach.
    const Case cases[] = {
        {{900, 860}, {700, 20}, screen, {250, 8}},              // centred, top edge 12 above the drop
        {{900, 860}, {1390, 400}, screen, {500, 40}},           // pushed left and up into the screen
        {{900, 860}, {5, 5}, screen, {0, 0}},                   // pushed right and down
        {{1600, 1000}, {700, 450}, screen, {-200, 0}},          // too large: right and top edges line up
        {{900, 860}, {3000, 3000}, std::nullopt, {2550, 2988}}, // no screen: as computed
    };
    for (const Case& c : cases) EXPECT_EQ(DocumentDragOut::placement(c.window, c.drop, c.area), c.expected);
}

TEST(DragOutRules, TheNoticeComesOnceAndFailuresAlways) {
    test::app();
    test::clearSettings();
    // A null exception pointer stands for success. The first such call returns the notice and also
    // remembers that it was given, so the order of these two calls matters; the cleared settings
    // are what make it due.
    EXPECT_EQ(DocumentDragOut::dragOutMessage(nullptr), DocumentPageActions::copyNoticeMessage);
    EXPECT_EQ(DocumentDragOut::dragOutMessage(nullptr), std::nullopt);
    // Asked for after the notice has been used up, which shows that a failure's message doesn't
    // depend on it.
    const auto failed = DocumentDragOut::dragOutMessage(std::make_exception_ptr(std::runtime_error("disk full")));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->startsWith(QStringLiteral("Couldn't export a copy: "))) << failed->toStdString();
}

// Stored texts are matched letter by letter, without trimming or folding case, and what isn't
// known falls back to the default. A settings value edited by hand or left unreadable therefore
// still gives a usable page.
TEST(DocumentsViewSettingsTest, StoredTextsReadExactlyOrAsTheirDefaults) {
    test::app();
    EXPECT_EQ(documentsLayout(QStringLiteral("table")), DocumentsLayout::table);
    for (const char* other : {"Table", "", " table", "preview", "grid"})
        EXPECT_EQ(documentsLayout(QString::fromLatin1(other)), DocumentsLayout::preview) << other;
    // The size is stored as "large", so the capital letter makes this an unknown text and gives
    // the normal size.
    EXPECT_EQ(thumbnailSize(QStringLiteral("Large")), DocumentsThumbnailSize::normal);
    test::clearSettings();
    EXPECT_EQ(storedLayout(), DocumentsLayout::preview);
    EXPECT_EQ(storedThumbnailSize(), DocumentsThumbnailSize::normal);
    using enum DocumentsColumn;
    // Split at the commas this is "", "date", "", "Date" and " type". Only "date" matches exactly;
    // the empty parts, the capital and the leading space drop the rest without an error.
    EXPECT_EQ(hiddenColumns(QStringLiteral(",date,,Date, type")), std::set<DocumentsColumn>{date});
    // The text comes out in the columns' own order, whatever order they were given in, so the same
    // hidden columns give the same text.
    EXPECT_EQ(hiddenColumnsText({added, date, type}), QStringLiteral("date,type,added"));
}

class ViewMenusTest : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // Needs the open library, so the base SetUp() has to run first.
        model = std::make_unique<ImportQueueModel>(store, std::make_shared<ImportBatch>(), nullptr);
    }
    void TearDown() override {
        // The model works on the store, so it goes before the library is closed; the order is that
        // of SetUp() reversed.
        model.reset();
        LibraryFixture::TearDown();
    }
    // Finds an entry by its exact text and gives null when there is none. The menu must already be
    // filled. Callers that use the result at once rely on the entry being there.
    static QAction* item(QMenu* menu, const QString& text) {
        for (QAction* each : menu->actions())
            if (each->text() == text) return each;
        return nullptr;
    }
    std::unique_ptr<ImportQueueModel> model;
};

// The buttons' texts, tool tips and accessible names are all derived from the model. The test
// changes the model and reads the buttons again without refreshing them, so they must follow its
// changes by themselves.
TEST_F(ViewMenusTest, FacesHelpAndTheCompactRowFollowTheModel) {
    DocumentsViewMenus row(model.get(), false);
    EXPECT_EQ(row.sortButton()->text(), QStringLiteral("Sort: Document Date"));
    EXPECT_EQ(row.sortButton()->toolTip(), QStringLiteral("Sort by document date, newest first"));
    EXPECT_EQ(row.sortButton()->accessibleName(), QStringLiteral("Sort by Document Date, newest first"));
    EXPECT_EQ(row.filterButton()->text(), QStringLiteral("Filter"));
    EXPECT_EQ(row.layoutButton()->accessibleName(), QStringLiteral("View: as List with Preview"));
    EXPECT_EQ(row.thumbnailsButton()->accessibleName(), QStringLiteral("Thumbnail size: Normal"));

    model->setSort(LibrarySort::amount);
    // Reversed is relative to the sort. Amounts run largest first by nature, so reversed reads
    // "smallest first", just as the document date reads "newest first" while not reversed.
    model->setReversed(true);
    EXPECT_EQ(row.sortButton()->toolTip(), QStringLiteral("Sort by amount, smallest first"));
    QMenu sortMenu;
    // The menu is filled for the sort in use at this moment, so the two directions are worded for
    // amounts. Filled before setSort() it would offer other words.
    row.fillSort(&sortMenu);
    QAction* largest = item(&sortMenu, QStringLiteral("Largest first"));
    QAction* smallest = item(&sortMenu, QStringLiteral("Smallest first"));
    ASSERT_TRUE(largest && smallest);
    EXPECT_FALSE(largest->isChecked());
    EXPECT_TRUE(smallest->isChecked());
    // Choosing the natural direction clears the reversed flag.
    largest->trigger();
    EXPECT_FALSE(model->reversed());

    // A status filter counts as a filter that is on, but the wide button has no words for it and
    // keeps its plain text.
    model->setStatus(ImportStatus::failed);
    EXPECT_TRUE(DocumentsViewMenus::filtersOn(*model));
    EXPECT_EQ(row.filterButton()->text(), QStringLiteral("Filter"));
    model->setKind("id_document");
    // Kind and email filter are now both on, and the kind takes the button's text. Only when the
    // kind is cleared does the email filter show there.
    model->setEmails(EmailFilter::none);
    EXPECT_EQ(row.filterButton()->text(), QStringLiteral("Filter: ID document"));
    model->setKind(std::nullopt);
    EXPECT_EQ(row.filterButton()->text(), QStringLiteral("Filter: Hide Emails"));

    // The chosen kind is offered, in its sorted place, even when no row has it.
    model->setKind("zzz_kind");
    const auto kinds = DocumentsViewMenus::kindList(*model);
    EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
    // Exactly once: the chosen kind is added to those of the rows and must not appear twice.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "zzz_kind"), 1);

    DocumentsViewMenus compact(model.get(), true);
    // These ask isHidden() and not isVisible(), because the row itself is never shown: isVisible()
    // would be false for all of its buttons and prove nothing.
    EXPECT_TRUE(compact.columnsButton()->isHidden());
    EXPECT_TRUE(compact.thumbnailsButton()->isHidden());
    EXPECT_FALSE(compact.layoutButton()->isHidden());
    // A row built later takes its text from the model's present state, here the sort by amount set
    // above.
    EXPECT_EQ(compact.sortButton()->text(), QStringLiteral("Sort: Amount"));
}

// The compact face has no title to name a kind: it counts the filters on (the status one set
// elsewhere on the page too), as the accessible name of either face does; with none on, "Filter".
TEST_F(ViewMenusTest, TheFilterButtonSaysWhetherAndHowManyFiltersAreOn) {
    // Both rows share one model, so every step has to reach the two of them at once.
    DocumentsViewMenus wide(model.get(), false);
    DocumentsViewMenus compact(model.get(), true);
    // The steps build on each other, so their order matters: status, kind and emails raise the
    // count to 1, 2 and 3, clearing status and kind brings it back to 1, and the last step to
    // none. Each row gives the change, then the expected text and accessible name of both faces.
    const struct {
        std::function<void()> change;
        const char* compactFace;
        const char* compactName;
        const char* wideFace;
        const char* wideName;
    } steps[] = {
        {[] {}, "Filter", "Filter", "Filter", "Filter"},
        {[&] { model->setStatus(ImportStatus::failed); }, "Filter: 1 on", "Filter, 1 filter on", "Filter",
         "Filter, 1 filter on"},
        {[&] { model->setKind("id_document"); }, "Filter: 2 on", "Filter, 2 filters on", "Filter: ID document",
         "Filter: ID document, 2 filters on"},
        {[&] { model->setEmails(EmailFilter::none); }, "Filter: 3 on", "Filter, 3 filters on", "Filter: ID document",
         "Filter: ID document, 3 filters on"},
        {[&] {
             // Two filters go in one step and the email filter stays, so the wide button has to
             // change from the kind's name to "Hide Emails".
             model->setStatus(std::nullopt);
             model->setKind(std::nullopt);
         },
         "Filter: 1 on", "Filter, 1 filter on", "Filter: Hide Emails", "Filter: Hide Emails, 1 filter on"},
        {[&] { model->setEmails(EmailFilter::all); }, "Filter", "Filter", "Filter", "Filter"},
    };
    int step = 0;
    for (const auto& s : steps) {
        s.change();
        EXPECT_EQ(compact.filterButton()->text(), QString::fromUtf8(s.compactFace)) << "step " << step;
        EXPECT_EQ(compact.filterButton()->accessibleName(), QString::fromUtf8(s.compactName)) << "step " << step;
        EXPECT_EQ(wide.filterButton()->text(), QString::fromUtf8(s.wideFace)) << "step " << step;
        EXPECT_EQ(wide.filterButton()->accessibleName(), QString::fromUtf8(s.wideName)) << "step " << step;
        ++step;
    }
}

// The choices live in the shared settings and not in the row or the model. A menu entry writes the
// setting, and each row reads it from there.
TEST_F(ViewMenusTest, TheSettingsAreStoredAtOnceAndFollowedEverywhere) {
    DocumentsViewMenus row(model.get(), false);
    // Written straight to the settings, in an order the menu itself would not produce, to see that
    // it is read in any order.
    AppSettings::shared().setValue(hiddenColumnsKey, QStringLiteral("added,date"));
    QMenu columns;
    DocumentsViewMenus::fillColumns(&columns);
    EXPECT_FALSE(item(&columns, QStringLiteral("Document Date"))->isChecked());
    EXPECT_TRUE(item(&columns, QStringLiteral("Type"))->isChecked());
    // Unticking Type hides it. The whole text is written anew in column order, so "added,date"
    // plus type becomes "date,type,added".
    item(&columns, QStringLiteral("Type"))->toggle();
    EXPECT_EQ(AppSettings::shared().value(hiddenColumnsKey).toString(), QStringLiteral("date,type,added"));
    item(&columns, QStringLiteral("Show All Columns"))->trigger();
    // Nothing hidden is stored as an empty text, which reads back as no hidden columns.
    EXPECT_EQ(AppSettings::shared().value(hiddenColumnsKey).toString(), QString());

    QMenu* layouts = row.layoutButton()->menu();
    // The menu is never opened here, so the signal that comes before opening is sent by hand to
    // have its entries filled in.
    emit layouts->aboutToShow();
    item(layouts, QStringLiteral("as Table"))->trigger();
    EXPECT_EQ(AppSettings::shared().value(layoutKey).toString(), QStringLiteral("table"));
    EXPECT_EQ(row.layoutButton()->accessibleName(), QStringLiteral("View: as Table"));
    QMenu* sizes = row.thumbnailsButton()->menu();
    emit sizes->aboutToShow();
    item(sizes, QStringLiteral("Large"))->trigger();
    EXPECT_EQ(AppSettings::shared().value(thumbnailSizeKey).toString(), QStringLiteral("large"));
    // A second row, in another window, shows the same at once.
    DocumentsViewMenus other(model.get(), false);
    EXPECT_EQ(other.thumbnailsButton()->accessibleName(), QStringLiteral("Thumbnail size: Large"));
}

TEST(DocumentsSplitTest, TheShownWidthKeepsRoomForThePreviewWithinItsLimits) {
    // The stored width of the list, the width of the whole split, and the list width that should
    // result.
    struct Case {
        double stored, room, shown;
    };
    // The list gets its stored width, but at most the room less 440 for the preview, and the
    // result is then held between 240 and 560. 340 in 700 gives 700 - 440 = 260. In 600 only 160
    // would be left, so the lower limit wins and the preview gets less than 440. 900 in 2000 stops
    // at 560.
    const Case cases[] = {{340, 1200, 340}, {340, 700, 260},  {340, 780, 340}, {340, 600, 240},
                          {560, 840, 400},  {900, 2000, 560}, {100, 2000, 240}};
    for (const Case& c : cases)
        EXPECT_EQ(DocumentsSplit::listWidth(c.stored, c.room), c.shown) << c.stored << " in " << c.room;
}

// A preview that needs more than 440 points (a document's info pane) takes them from the list, and
// the window grows rather than lay it out narrower and cut its right edge off.
TEST(DocumentsSplitTest, ThePreviewIsNeverLaidOutNarrowerThanItsLeastWidth) {
    test::app();
    test::clearSettings();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // Without margins the window and the split are equally wide, so the widths below can be worked
    // out from the window's size.
    column->setContentsMargins(0, 0, 0, 0);
    auto* list = new QWidget;
    auto* preview = new QWidget;
    // The layout passes the pane's minimum width on to the preview; the split sees only the
    // preview.
    auto* inside = new QVBoxLayout(preview);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* pane = new QWidget(preview);
    inside->addWidget(pane);
    auto* split = new DocumentsSplit(list, preview);
    column->addWidget(split);
    window.resize(700, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // 700 - 440 = 260, with no demand from the pane yet.
    EXPECT_EQ(list->width(), 260);

    // Raised after the window is shown, as when a page with a wider pane replaces a narrower one.
    // The new minimum travels up through posted layout requests, which is why the width is waited
    // for.
    pane->setMinimumWidth(600);
    const bool wide = test::waitFor([&] { return preview->width() >= 600; }, 10000);
    EXPECT_TRUE(wide) << "window " << window.width() << ", list " << list->width() << ", preview " << preview->width();
    // 240 for the list at its narrowest, 1 for the divider and 600 for the pane make 841, more
    // than the window's 700.
    EXPECT_GE(window.minimumWidth(), 841);
    EXPECT_EQ(list->width(), 240);

    // Wide enough for the stored width and the pane, the list is as stored again.
    window.resize(1200, 600);
    // Squeezing the list to 240 changed only what is shown. The stored 340 was left alone and
    // returns as soon as there is room.
    EXPECT_TRUE(test::waitFor([&] { return list->width() == 340; }, 10000)) << list->width();
    // 1200 - 340 - 1 for the divider.
    EXPECT_EQ(preview->width(), 859);
}

TEST(DocumentsSplitTest, TheDividerDragsClicksAndStepsFromTheShownWidth) {
    test::app();
    test::clearSettings();
    auto* list = new QWidget;
    auto* preview = new QWidget;
    DocumentsSplit split(list, preview);
    // The split is the window itself here, so each resize sets its room directly.
    split.resize(1200, 600);
    split.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    EXPECT_EQ(list->width(), 340);
    EXPECT_EQ(preview->width(), 859);
    QWidget* divider = split.divider();
    const QPoint middle = divider->rect().center();
    // Reads the setting afresh each time, so the checks can tell the stored width from the one
    // shown.
    const auto stored = [] { return AppSettings::shared().value(DocumentsSplit::widthKey).toDouble(); };

    QTest::mousePress(divider, Qt::LeftButton, {}, middle);
    // Far past either limit, so the result is the limit itself and doesn't depend on where in the
    // divider the drag began. The width is stored while the button is still down.
    QTest::mouseMove(divider, middle + QPoint(2000, 0));
    EXPECT_EQ(stored(), 560);
    QTest::mouseMove(divider, middle - QPoint(2000, 0));
    EXPECT_EQ(stored(), 240);
    QTest::mouseRelease(divider, Qt::LeftButton, {}, middle - QPoint(2000, 0));
    // A double click returns to the default width.
    QTest::mouseDClick(divider, Qt::LeftButton, {}, divider->rect().center());
    EXPECT_EQ(stored(), 340);

    // Room for 260 only: the right arrow steps from what is shown; up and down change nothing.
    split.resize(700, 600);
    EXPECT_EQ(list->width(), 260);
    divider->setFocus();
    QTest::keyClick(divider, Qt::Key_Up);
    EXPECT_EQ(stored(), 340);
    QTest::keyClick(divider, Qt::Key_Right);
    // 260 shown plus a step of 20 gives 280. Counting from the stored 340 would give 360, and the
    // key press would change nothing to be seen at this size.
    EXPECT_EQ(stored(), 280);
    split.resize(1200, 600);
    EXPECT_EQ(list->width(), 280);

    // A drag from a stored 560 in room for 400 starts from 400.
    AppSettings::shared().setValue(DocumentsSplit::widthKey, 560);
    // The room allows 840 - 440 = 400 of the stored 560.
    split.resize(840, 600);
    EXPECT_EQ(list->width(), 400);
    const QPoint at = split.divider()->rect().center();
    QTest::mousePress(split.divider(), Qt::LeftButton, {}, at);
    QTest::mouseMove(split.divider(), at + QPoint(10, 0));
    QTest::mouseRelease(split.divider(), Qt::LeftButton, {}, at + QPoint(10, 0));
    // 400 + 10, and not 570. The stored width may exceed what the present room can show, as 410
    // does here; a wider window then uses it.
    EXPECT_EQ(stored(), 410);

    // A stored width out of range shows limited and stays as stored.
    AppSettings::shared().setValue(DocumentsSplit::widthKey, 9000);
    split.resize(2000, 600);
    EXPECT_EQ(list->width(), 560);
    // The limits are applied when showing, never written back just because the split was laid out.
    EXPECT_EQ(stored(), 9000);
}

// The divider is reached through Qt's accessibility interface, as a screen reader would, and must
// give the same steps and limits as the keyboard and the mouse.
TEST(DocumentsSplitTest, ScreenReadersAdjustTheListWidth) {
    test::app();
    test::clearSettings();
    auto* list = new QWidget;
    auto* preview = new QWidget;
    DocumentsSplit split(list, preview);
    split.resize(1200, 600);
    split.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    QAccessibleInterface* divider = QAccessible::queryAccessibleInterface(split.divider());
    ASSERT_TRUE(divider);
    EXPECT_EQ(divider->text(QAccessible::Name), QStringLiteral("List width"));
    EXPECT_EQ(divider->text(QAccessible::Value), QStringLiteral("340 points"));
    // The divider is a single element, with nothing inside it for a reader to step into.
    EXPECT_EQ(divider->childCount(), 0);
    ASSERT_TRUE(divider->actionInterface());
    divider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(divider->text(QAccessible::Value), QStringLiteral("360 points"));
    // Ten steps of 20 lead from 360 to 560; the other ten must change nothing.
    for (int i = 0; i < 20; ++i) divider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(divider->text(QAccessible::Value), QStringLiteral("560 points"));
    ASSERT_TRUE(divider->valueInterface());
    // The number behind the spoken text has to agree with it.
    EXPECT_EQ(divider->valueInterface()->currentValue().toDouble(), 560);
}

class PreviewLayoutTest : public ViewMenusTest {
protected:
    // The view was given plain pointers to the menus and the model, so it goes first, then the
    // menus, and only then the model and the library in the base class.
    void TearDown() override {
        view.reset();
        menus.reset();
        ViewMenusTest::TearDown();
    }
    // Builds the page at a given width and returns once the list is filled. Documents must be
    // added before this call for the first refresh to find them. The layout comes from the
    // settings, so a test that wants a certain one stores it first.
    void show(int width) {
        menus = std::make_unique<DocumentMenu>(model.get(), DocumentMenu::Hooks{});
        DocumentsPage::Hooks hooks;
        hooks.open = [this](std::int64_t id) { opened.push_back(id); };
        view = std::make_unique<DocumentsLayoutView>(model.get(), menus.get(), hooks);
        view->resize(width, 760);
        view->show();
        // A fatal check in a helper ends only the helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        model->refresh(true);
        // The rows are read in the background; without this wait a test could press keys in an
        // empty list.
        ASSERT_TRUE(test::waitFor([this] { return !model->busy(); }, 10000));
    }
    std::unique_ptr<DocumentMenu> menus;
    std::unique_ptr<DocumentsLayoutView> view;
    // The ids the page asked to have opened elsewhere. While the preview shows documents beside
    // the list this must stay empty.
    std::vector<std::int64_t> opened;
};

TEST_F(PreviewLayoutTest, TheCursorRowShowsItsDocumentBesideTheList) {
    // Three rows: focusing the list may put the cursor on the first one, and two steps down must
    // still move it.
    add("Statement May.pdf", "Statement May");
    add("Gas Bill.pdf", "Gasrechnung März");
    const auto rent = add("Rent.pdf", "Rent June");
    show(1200);
    ASSERT_TRUE(view->split());
    // The default list width: 1200 leaves far more than 440 for the preview.
    EXPECT_EQ(view->page()->width(), 340);
    EXPECT_TRUE(view->page()->compact());
    // No preview page exists until the cursor is on a row.
    EXPECT_FALSE(view->preview());
    shoot(*view, "preview-none");

    DocumentTable* table = view->page()->table();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(table->cursor());
    ASSERT_TRUE(view->preview());
    EXPECT_EQ(view->shown(), table->cursor());
    // shown() changes with the key press, while the document's details are loaded afterwards, so
    // they are read only once loading is over.
    ASSERT_TRUE(test::waitFor([&] { return !view->preview()->model()->loading(); }, 5000));
    EXPECT_EQ(view->preview()->model()->detail()->row.id, *table->cursor());
    // A copy of the id, since the next key press moves the cursor.
    const auto before = *table->cursor();
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_NE(*view->shown(), before);
    // Moving the cursor shows a document in the pane but never opens it through the hook.
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(test::waitFor([&] { return !view->preview()->model()->loading(); }, 5000));
    shoot(*view, "preview-light");
    AppAppearances::apply(AppAppearance::dark);
    shoot(*view, "preview-dark");
    AppAppearances::apply(AppAppearance::light);
    // 760 wide leaves 440 for the preview: the list narrows to 320.
    view->resize(760, 760);
    EXPECT_TRUE(test::waitFor([&] { return view->page()->width() == 320; }, 2000)) << view->page()->width();
    shoot(*view, "preview-narrow");

    // The table layout opens the document as the hooks say.
    AppSettings::shared().setValue(layoutKey, QStringLiteral("table"));
    // The view follows the stored setting by itself; the pause lets the event loop carry the
    // change through.
    QTest::qWait(50);
    EXPECT_FALSE(view->split());
    EXPECT_FALSE(view->page()->compact());
    view->showDocument(rent);
    EXPECT_EQ(opened, std::vector<std::int64_t>{rent});
}

// A change of layout keeps the focus where it was: in the search field, or in the list, of the
// layout that comes, each way.
TEST_F(PreviewLayoutTest, AChangeOfLayoutKeepsTheFocusWhereItWas) {
    add("Rent.pdf", "Rent June");
    AppSettings::shared().setValue(layoutKey, QStringLiteral("preview"));
    show(1200);
    ASSERT_TRUE(view->split());
    view->activateWindow();
    // A widget has the focus only while its window is active, so without this the checks on
    // hasFocus() could not succeed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Each case names the layout to change to, and the focus is set in the one before it. The view
    // starts in the preview layout, so the entries must alternate, beginning with the table.
    const struct {
        const char* layout;
        bool inSearch;
    } cases[] = {{"table", true}, {"preview", true}, {"table", false}, {"preview", false}};
    for (const auto& c : cases) {
        // Taken before the change and looked up again after it, because the page may be another
        // widget by then and the old pointer must no longer be used.
        QWidget* from = c.inSearch ? static_cast<QWidget*>(view->page()->header()->searchField())
                                   : static_cast<QWidget*>(view->page()->table());
        from->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::waitFor([&] { return from->hasFocus(); }, 10000)) << c.layout;
        AppSettings::shared().setValue(layoutKey, QString::fromLatin1(c.layout));
        // A split exists only in the preview layout, so its presence tells which of the two has
        // arrived.
        ASSERT_TRUE(
            test::waitFor([&] { return (view->split() != nullptr) == (std::string(c.layout) == "preview"); }, 10000))
            << c.layout;
        QWidget* to = c.inSearch ? static_cast<QWidget*>(view->page()->header()->searchField())
                                 : static_cast<QWidget*>(view->page()->table());
        EXPECT_TRUE(test::waitFor([&] { return to->hasFocus(); }, 10000))
            << c.layout << (c.inSearch ? ", from the search field" : ", from the list") << ": the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}

// A deleted document gives the pane to the one now at its place, or to the last one, and the pane
// empties with the list.
TEST_F(PreviewLayoutTest, ADocumentDeletedElsewhereGivesThePaneToTheOneNowAtItsPlace) {
    add("Rent.pdf", "Rent June");
    add("Gas Bill.pdf", "Gasrechnung März");
    add("Water.pdf", "Water July");
    show(1280);
    // The expected neighbours are taken from the list itself, so the test doesn't depend on how
    // the rows are sorted.
    std::vector<std::int64_t> order;
    for (auto row = model->rows().begin(); row != model->rows().end(); ++row) order.push_back(row.id());
    ASSERT_EQ(order.size(), 3u);
    auto* preview = view->findChild<QStackedWidget*>(QStringLiteral("documents.preview"));
    view->showDocument(order[1]);
    ASSERT_TRUE(test::waitFor([&] { return !view->preview()->model()->loading(); }, 5000));
    ASSERT_EQ(preview->currentWidget(), view->preview());
    // Deletes directly in the store, past the page, as another window would. The page learns of it
    // only through the refresh, and the wait ends once the row is gone from the list.
    const auto remove = [&](std::int64_t id) {
        store->duplicates().deleteDocument(id);
        model->refresh(true);
        return test::waitFor([&] { return !model->busy() && model->rows().indexOf(id) < 0; }, 10000);
    };
    // With a, b, c listed and b shown: deleting b puts c in its place; deleting c, then the last
    // row, leaves a as the last one; deleting a leaves nothing to show.
    const struct {
        std::int64_t deleted;
        std::optional<std::int64_t> shown;
    } steps[] = {{order[1], order[2]}, {order[2], order[0]}, {order[0], std::nullopt}};
    for (const auto& step : steps) {
        ASSERT_TRUE(remove(step.deleted)) << "the list still holds " << step.deleted;
        EXPECT_TRUE(test::waitFor([&] { return view->shown() == step.shown; }, 5000))
            << "deleting " << step.deleted << " shows " << view->shown().value_or(-1);
        if (step.shown) {
            // The list's cursor has to move along with the pane, or the next arrow key would start
            // from the wrong row.
            EXPECT_EQ(view->page()->table()->cursor(), step.shown);
        }
    }
    EXPECT_EQ(preview->currentWidget()->objectName(), QStringLiteral("documents.noPreview"));
}

// A search that hides the shown document leaves it in the pane, and its steps go through the order
// the list had, among the documents still listed; one it shows steps through the list itself.
TEST_F(PreviewLayoutTest, ADocumentASearchHidesStaysAndStepsThroughTheEarlierOrder) {
    add("Rent common.pdf", "Rent June");
    const auto gas = add("Gas Bill.pdf", "Gasrechnung März");
    add("Water common.pdf", "Water July");
    add("Phone common.pdf", "Phone August");
    show(1280);
    std::vector<std::int64_t> order;
    for (auto row = model->rows().begin(); row != model->rows().end(); ++row) order.push_back(row.id());
    ASSERT_EQ(order.size(), 4u);
    // The row of the document that the search will hide. It depends on the sort, so everything
    // below is worked out from it.
    const auto at = std::find(order.begin(), order.end(), gas) - order.begin();
    view->showDocument(gas);
    ASSERT_TRUE(test::waitFor([&] { return !view->preview()->model()->loading(); }, 5000));
    // The neighbour in the full list of four, or none past either end.
    const auto expected = [&](std::ptrdiff_t to) {
        return to < 0 || to >= 4 ? std::nullopt : std::optional<std::int64_t>(order[std::size_t(to)]);
    };
    EXPECT_EQ(view->preview()->model()->neighbor(-1), expected(at - 1));
    EXPECT_EQ(view->preview()->model()->neighbor(1), expected(at + 1));

    model->setQuery(QStringLiteral("common"));
    ASSERT_TRUE(test::waitFor([&] { return !model->busy() && model->rows().size() == 3; }, 10000))
        << "the search shows " << model->rows().size() << " rows";
    EXPECT_EQ(view->shown(), gas);
    // Both neighbours still match the search, so hiding the shown document changes neither of
    // them.
    EXPECT_EQ(view->preview()->model()->neighbor(-1), expected(at - 1));
    EXPECT_EQ(view->preview()->model()->neighbor(1), expected(at + 1));

    // Stepping on from it lands in the list, whose cursor follows; from there the list's own order.
    const int step = at + 1 < 4 ? 1 : -1;
    const DocumentActions actions = view->preview()->documentActions();
    // An action that isn't available is an empty function, and calling it would throw, so it is
    // checked first.
    ASSERT_TRUE(step > 0 ? bool(actions.next) : bool(actions.previous));
    (step > 0 ? actions.next : actions.previous)();
    const std::int64_t landed = order[std::size_t(at + step)];
    EXPECT_EQ(view->shown(), landed);
    EXPECT_EQ(view->page()->table()->cursor(), landed);
    // From here the three found rows count. If the list was r, g, w, p with g hidden, the step
    // from g lands on w, at index 1 of r, w, p, and the next one is p. Past either end of the
    // three there is none.
    const auto listedAt = model->rows().indexOf(landed);
    EXPECT_EQ(view->preview()->model()->neighbor(step),
              listedAt + step < 0 || listedAt + step >= 3
                  ? std::nullopt
                  : std::optional<std::int64_t>(model->rows().id(std::size_t(listedAt + step))));
}

// At the window's usual width and a narrow one, in both layouts, the empty library's buttons show whole.
TEST_F(PreviewLayoutTest, TheEmptyLibrarysButtonsShowWholeAtEveryWidth) {
    for (const char* layout : {"preview", "table"}) {
        // Stored before show(), which builds the view anew for every layout and width.
        AppSettings::shared().setValue(layoutKey, QString::fromLatin1(layout));
        for (const int width : {1280, 800}) {
            show(width);
            DocumentsEmptyState* empty = view->page()->emptyState();
            ASSERT_TRUE(empty->isVisible());
            // Carries out the waiting layout requests now, so the sizes measured below are final.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (QPushButton* button : {empty->importButton(), empty->samplesButton()}) {
                // The button's rectangle in the coordinates of the empty state around it; one cut
                // off at any edge would no longer be contained.
                const QRect at(button->mapTo(empty, QPoint()), button->size());
                EXPECT_TRUE(empty->rect().contains(at)) << layout << " " << width;
                // A button can lie inside and still be squeezed. Below its size hint its text
                // would not fit.
                EXPECT_GE(button->width(), button->sizeHint().width()) << layout << " " << width;
            }
            const std::string name = std::string("documents-empty-") + layout + "-" + std::to_string(width);
            shoot(*view, name.c_str());
            AppAppearances::apply(AppAppearance::dark);
            shoot(*view, (name + "-dark").c_str());
            AppAppearances::apply(AppAppearance::light);
        }
    }
}

TEST_F(PreviewLayoutTest, RestylingWhileAPdfShowsAndWhileTheNextOneLoadsKeepsThePreviewWhole) {
    add("Kontoauszug Mai.pdf", "Kontoauszug Mai");
    add("Rent.pdf", "Rent June");
    add("Gas Bill.pdf", "Gasrechnung März");
    show(1200);
    DocumentTable* table = view->page()->table();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(view->preview());
    DocumentPageModel* page = view->preview()->model();
    // Detail may still be missing or belong to another document right after the key press, so both
    // are checked.
    ASSERT_TRUE(test::waitFor([&] { return page->detail() && page->detail()->row.id == *view->shown(); }, 5000));
    PdfDocumentView* pdf = view->preview()->pdfPane()->view();
    ASSERT_TRUE(test::waitFor([&] { return pdf->ready(); }, 30000));
    // Goes through dark and light twice and ends in light. Changing the appearance more than once
    // shows faults that a single change leaves hidden.
    const auto restyle = [] {
        for (AppAppearance each :
             {AppAppearance::dark, AppAppearance::light, AppAppearance::dark, AppAppearance::light}) {
            AppAppearances::apply(each);
            // Lays the restyled widgets out now, before any answer of the library arrives.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    };
    restyle();
    ASSERT_TRUE(pdf->ready());

    const auto first = page->detail()->row.id;
    // The cursor moves on at once but the page still holds the first document, and this gap is
    // what the next restyling is meant to hit.
    QTest::keyClick(table, Qt::Key_Down);
    const auto next = *view->shown();
    ASSERT_NE(next, first);
    restyle(); // the first document's PDF still shows while the next one loads
    // Restyling sent only layout requests and didn't run the event loop, so the next document
    // can't have arrived yet. This confirms that the restyling really fell within the loading.
    EXPECT_EQ(page->detail()->row.id, first);
    ASSERT_TRUE(test::waitFor([&] { return page->detail()->row.id == next; }, 5000));
    ASSERT_TRUE(test::waitFor([&] { return pdf->ready(); }, 30000));
    // Once more with the second document's PDF, after the pane has changed its content.
    restyle();
    EXPECT_FALSE(page->pdfController().failed());
    EXPECT_EQ(page->pdfController().pages(), 1);
    EXPECT_FALSE(view->grab().isNull());
}

TEST_F(PreviewLayoutTest, ALayoutChosenFromTheListsOwnMenuRebuildsSafely) {
    add("Statement May.pdf", "Statement May");
    show(1200);
    QMenu* layouts = view->page()->header()->viewMenus()->layoutButton()->menu();
    emit layouts->aboutToShow();
    shoot(*view->page()->header()->viewMenus(), "view-options");
    // The chosen entry belongs to a menu of the very page that the new layout replaces. The loop
    // still reads the remaining entries after the trigger, so the menu has to outlive its own
    // signal.
    for (QAction* each : layouts->actions())
        if (each->text() == QStringLiteral("as Table")) each->trigger();
    QTest::qWait(50);
    EXPECT_FALSE(view->split());
    // Reached from the view again, as the earlier menu pointer may no longer be valid.
    EXPECT_EQ(view->page()->header()->viewMenus()->layoutButton()->accessibleName(), QStringLiteral("View: as Table"));
}

// The list with a statement beside it and its find highlights, the view options menu and the drop
// overlay, in light and dark and in a narrow window, for a person to look at.
TEST_F(PreviewLayoutTest, Screens) {
    if (qEnvironmentVariableIsEmpty("QOR_SCREENSHOTS")) GTEST_SKIP() << "set QOR_SCREENSHOTS to save the screens";
    const QString statement = files.filePath(QStringLiteral("Kontoauszug März.pdf"));
    SamplePDF::write({{"# Girokonto Kontoauszug März 2026", "Datum\tBetrag", "01.03. Miete Müllerstraße\t-950,00",
                       "04.03. Stadtwerke Gas\t-84,20", "12.03. Gehalt\t3.120,00", "18.03. Café Über\t-4,80",
                       "28.03. Miete Garage\t-75,00", "Neuer Saldo\t4.006,00"}},
                     statement.toStdString(), 13, false);
    ImportIntake::intake({statement.toStdString()}, *store, "picked");
    add("Rent.pdf", "Rent June");
    add("Gas Bill.pdf", "Gasrechnung März");
    show(1200);
    DocumentTable* table = view->page()->table();
    table->setFocus();
    std::int64_t wanted = 0;
    // The file was not imported through add(), so its id is looked up here.
    for (const LibraryRow& each : store->rows().libraryRows())
        if (each.name == "Kontoauszug März.pdf") wanted = each.id;
    // Where the statement stands depends on the sort. Three rows need at most three steps, and the
    // check after the loop tells if it was never reached.
    for (int i = 0; i < 3 && view->shown() != wanted; ++i) QTest::keyClick(table, Qt::Key_Down);
    ASSERT_EQ(view->shown(), wanted);
    DocumentPageModel* page = view->preview()->model();
    ASSERT_TRUE(test::waitFor([&] { return page->detail() && page->detail()->row.id == wanted; }, 5000));
    // The search needs the PDF's pages, which arrive after the document's details.
    ASSERT_TRUE(test::waitFor([&] { return page->pdfController().pages() > 0; }, 5000));
    page->pdfController().setQuery(QStringLiteral("miete"));
    bool found = false;
    page->pdfController().search([&] { found = true; });
    ASSERT_TRUE(test::waitFor([&] { return found; }, 5000));
    // "Miete" stands in two lines of the statement, with a capital letter, so the search must
    // ignore case.
    EXPECT_EQ(page->pdfController().matches().size(), 2);

    QMenu* layouts = view->page()->header()->viewMenus()->layoutButton()->menu();
    for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        const char* tone = appearance == AppAppearance::dark ? "dark" : "light";
        for (int width : {1280, 800}) {
            view->resize(width, 760);
            shoot(*view, (std::string("preview-find-") + tone + "-" + std::to_string(width)).c_str());
        }
        view->resize(1200, 760);
        // popup() returns at once, where exec() would hold the test until the menu is closed.
        layouts->popup(view->page()->header()->viewMenus()->layoutButton()->mapToGlobal(QPoint(0, 30)));
        shoot(*layouts, (std::string("view-options-menu-") + tone).c_str());
        layouts->hide();

        // Made anew for each appearance and deleted at the end of the round, so the view never has
        // two overlays answering one drag.
        auto* overlay = new DropOverlay(view.get(), {[] { return true; }, [](const QList<QUrl>&) {}});
        QMimeData dragged;
        dragged.setUrls({QUrl::fromLocalFile(statement)});
        QDragEnterEvent enter(QPoint(600, 300), Qt::CopyAction, &dragged, Qt::LeftButton, {});
        // Sent to the view and not to the overlay, which has to notice drags over its host.
        QApplication::sendEvent(view.get(), &enter);
        shoot(*view, (std::string("drop-overlay-") + tone).c_str());
        QDragLeaveEvent leave;
        QApplication::sendEvent(view.get(), &leave);
        delete overlay;
    }
}

TEST(DropOverlayTest, FilesDraggedOverShowItAndTheDropImportsThem) {
    test::app();
    QWidget host;
    host.resize(900, 600);
    // The overlay asks for this through its callback, so changing the variable later acts as
    // closing the library.
    bool ready = true;
    QList<QUrl> dropped;
    auto* overlay = new DropOverlay(&host, {[&] { return ready; }, [&](const QList<QUrl>& files) { dropped = files; }});
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Mouse events must pass through to the page beneath, as the overlay covers all of it.
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

    QMimeData files;
    // The file need not exist, since only its address is passed on.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/scan.pdf"))});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(&host, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), host.rect());
    shoot(host, "drop-overlay");
    QDragLeaveEvent leave;
    QApplication::sendEvent(&host, &leave);
    EXPECT_FALSE(overlay->isVisible());

    // The second drag begins after the first one left, so the overlay must be able to come back.
    // This time the drop ends it, and no leave event follows.
    QApplication::sendEvent(&host, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(&host, &drop);
    EXPECT_FALSE(overlay->isVisible());
    // The addresses arrive exactly as they were dragged.
    EXPECT_EQ(dropped, files.urls());

    // Our own documents dragged out, and any drag while no library is open, find no target.
    DocumentFileDrag own(DragFile{QStringLiteral("Rent"), QByteArray("%PDF-1.4"), {}, {}});
    QDragEnterEvent ownEnter(QPoint(100, 100), Qt::CopyAction, &own, Qt::LeftButton, {});
    ownEnter.setAccepted(false);
    QApplication::sendEvent(&host, &ownEnter);
    EXPECT_FALSE(overlay->isVisible());
    // Turning our own drag away must not ask it for its files, because that request is what writes
    // a decrypted copy.
    EXPECT_TRUE(own.writtenPaths().isEmpty());
    ready = false;
    // The same files that were accepted above; only the library's state differs.
    QDragEnterEvent locked(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
    locked.setAccepted(false);
    QApplication::sendEvent(&host, &locked);
    EXPECT_FALSE(overlay->isVisible());
}

} // namespace
} // namespace qor
