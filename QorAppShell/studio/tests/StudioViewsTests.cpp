// The notebook studio's item view and pane over a real library and the scripted inference service:
// the bytes an export writes, the pane's order, and a notebook whose items a scripted studio run
// made, opened, asked about, saved as an image, sorted, renamed and deleted.

// The service's messages name a field "slots": they come before any Qt header.
#include "guitesting/InsightsTestSupport.h"

#include "appcore/AppSettings.h"
#include "appcore/LibraryLock.h"
#include "chat/ChatModel.h"
#include "controls/ToneLabel.h"
#include "guitesting/ChatTestSupport.h"
#include "guitesting/PageScreens.h"
#include "notebooks/NotebookModel.h"
#include "notebooks/NotebookSourcesPane.h"
#include "notebooks/NotebookView.h"
#include "sheets/NameSheet.h"
#include "studio/MindMapView.h"
#include "studio/NotebookStudioPane.h"
#include "studio/StudioItemView.h"
#include "studio/StudioTableView.h"
#include "theme/Theme.h"

#include <records/AnswerRecords.h>
#include <search/ReportCheck.h>
#include <store/records/ChatStore.h>
#include <store/records/NotebookStore.h>

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

// A note leads with the AI warning line and a blank line, while a table goes out as bare CSV
// without that line. Content that can't be read as a table yields no bytes at all, which callers
// must tell apart from an empty file.
TEST(StudioItemExport, TheWarningLineThenTheTextOrTheTableInStoredOrder) {
    NotebookItem note{1, NotebookItem::Kind::note, "Miete", "# Miete\n\n900 € im Monat.\n", 0, {}, false};
    // The expected bytes are UTF-8: the euro sign is the three bytes E2 82 AC. The warning is
    // separated from the text by one blank line, and the note's own final line break is kept
    // without another being added.
    EXPECT_EQ(StudioItemView::exportBytes(note),
              QByteArray("Written by the AI on this computer from the notebook's sources; it can be wrong.\n\n"
                         "# Miete\n\n900 \xE2\x82\xAC im Monat.\n"));
    // The last row has one cell under two columns. Its line is just "9" with no comma after it, so
    // a short row isn't padded to the width of the header.
    NotebookItem table{
        2,
        NotebookItem::Kind::table,
        "Invoices",
        NotebookModel::tableText(TableData{{"Number", "Total"}, {{"10", "=1+2"}, {"2", "1,200.00"}, {"9"}}}),
        0,
        {},
        false};
    // No byte-order mark, CRLF after every line, formula-like cells guarded, the stored order kept.
    EXPECT_EQ(StudioItemView::exportBytes(table), QByteArray("Number,Total\r\n10,'=1+2\r\n2,\"1,200.00\"\r\n9\r\n"));
    // This is well-formed JSON, but the cell is the number 1 and not a string. The table counts as
    // unreadable, so the result is nullopt and the cell isn't converted.
    table.content = "{\"columns\": [\"a\"], \"rows\": [[1]]}";
    EXPECT_EQ(StudioItemView::exportBytes(table), std::nullopt);
    table.content = "";
    EXPECT_EQ(StudioItemView::exportBytes(table), std::nullopt);
}

// Chats and items come from two separate lists and are merged by their moment. Chat 7 and the map
// share the moment 50, which makes the tie between the two kinds part of the checked order.
TEST(StudioPaneEntries, NewestFirstChatsBeforeItemsAtTheSameMoment) {
    const std::vector<ChatSummary> chats{{7, "", 50}, {8, "Rent", 10}};
    // By moment the order is table 60, chat 7 and map 50, chat 8 at 10, note 5. None of the inputs
    // is in that order, so a plain concatenation would not pass.
    const std::vector<NotebookItem> items{{1, NotebookItem::Kind::mindMap, "Map", "", 50, {}, false},
                                          {2, NotebookItem::Kind::table, "", "", 60, {}, false},
                                          {3, NotebookItem::Kind::note, "Note", "", 5, {}, false}};
    const std::vector<NotebookStudioPane::Entry> shown = NotebookStudioPane::entries(chats, items);
    std::vector<QString> order;
    for (const auto& entry : shown) order.push_back(entry.kind + QLatin1Char(':') + entry.title);
    // An untitled chat gets the title "Untitled", whereas an item without a title keeps its empty
    // one.
    EXPECT_EQ(order, (std::vector<QString>{"Table:", "Chat:Untitled", "Mind map:Map", "Chat:Rent", "Note:Note"}));
    EXPECT_EQ(NotebookStudioPane::deleteTitle(shown[2]), QStringLiteral("Delete \u201CMap\u201D?"));
}

// A notebook over the real service whose studio made a mind map and a report; a table and a
// damaged table stored as the table job stores them.
class StudioRunTest : public ChatLibraryTest {
protected:
    // The lock and the settings are shared by the whole process, and these tests veil the library,
    // change the map layout and enter focus mode. Each test therefore starts by putting all of
    // them back to known values.
    void SetUp() override {
        ChatLibraryTest::SetUp();
        LibraryLock::shared().setState(LibraryLock::State::unlocked);
        AppSettings::shared().setValue(StudioItemView::layoutKey, QStringLiteral("Map"));
        AppSettings::shared().setValue(SettingKeys::notebookFocus, false);
        AppSettings::shared().setValue(QStringLiteral("notebookSourcesHidden"), false);
        AppSettings::shared().setValue(QStringLiteral("notebookStudioHidden"), false);
    }
    // The view goes first because it owns the model, and the model's asker reaches into both the
    // scripted service and the store. The service goes next, and the base class takes down the
    // library last.
    void TearDown() override {
        view.reset();
        scripted.reset();
        ChatLibraryTest::TearDown();
    }
    // The model is found as a child of the view, so this works only once openView has given the
    // model its parent.
    NotebookModel& model() { return *view->findChild<NotebookModel*>(); }
    bool settled() {
        return waitFor([this] { return !model().loading(); }, 60000);
    }
    // Call this straight after starting a job. The spy is attached once the job is under way, so
    // it counts on the end being announced from the event loop. The job's end is followed by a
    // wait for loading to finish, so that callers then read the refreshed items.
    bool jobEnded() {
        QSignalSpy ended(&model(), &NotebookModel::jobEnded);
        return (ended.count() > 0 || ended.wait(120000)) && settled();
    }
    // Builds the notebook in order: the scripted replies, the source, the open view, two studio
    // jobs, then two tables written straight to the store. It leaves four items: a mind map, a
    // report, "Invoices" and "Broken". An ASSERT that fails in here ends this helper only, not the
    // test that called it.
    void makeNotebook() {
        // The replies are in the order of the jobs below, the map first and the report second.
        // Swapping the jobs means swapping the replies.
        scripted = std::make_unique<ScriptedModels>(nlohmann::json::array(
            {{{"text", mapText}},
             {{"text", "# Rent review\n\nThe rent is **900 €** a month [1].\n\n- Due on the 3rd\n"}}}));
        notebookID = store->notebooks().createNotebook("Wohnung");
        // The source shares the figures 900 € and 83,211 miles with the scripted replies, so the
        // results have something in the notebook to rest on.
        store->notebooks().addNotebookSources({addSaved("Mietvertrag", "Die Miete beträgt 900 € im Monat. 83,211 "
                                                                       "miles. Costs, Repairs.")},
                                              notebookID);
        openView();
        model().makeMindMap();
        ASSERT_TRUE(jobEnded());
        ASSERT_FALSE(model().problem()) << model().problem()->toStdString();
        model().makeReport(NotebookStudio::ReportFormat::briefing, QString());
        ASSERT_TRUE(jobEnded());
        // The count is checked before the tables are added, so it shows that both jobs stored
        // their item.
        ASSERT_EQ(model().items().size(), 2u);
        // The last row stores its empty cell explicitly, so its export line ends in a comma,
        // unlike the short row in the export test.
        store->notebooks().addNotebookItem(
            NotebookItem::Kind::table, "Invoices",
            NotebookModel::tableText({{"Number", "Total"}, {{"10", "$950.00"}, {"2", "$1,200.00"}, {"9", ""}}}), {},
            notebookID);
        // The JSON breaks off inside the columns, which makes this the damaged table the views
        // must cope with.
        store->notebooks().addNotebookItem(NotebookItem::Kind::table, "Broken", "{\"columns\": [", {}, notebookID);
        // The two tables went into the store behind the model's back, so the model has to read the
        // items again to list them.
        model().reload();
        ASSERT_TRUE(settled());
    }
    // This can be called again for the same notebook, as the screenshots do for the dark look: it
    // uses the existing store, service and notebook number and makes no items.
    void openView() {
        // The asker is a callback that reads the store and the scripted service when it is called,
        // so both must outlive the model.
        auto* notebooks = new NotebookModel(
            store, [this]() -> std::optional<Asker> { return Asker::library(store, scripted->models); }, notebookID);
        view = std::make_unique<NotebookView>(notebooks, NotebookView::Hooks{});
        // The parent must be set before settled() runs, because model() searches the view's
        // children.
        notebooks->setParent(view.get());
        ASSERT_TRUE(settled());
        view->setListing(false);
        view->resize(1280, 800);
        view->show();
    }
    // Opens the item of the given kind, and of the given title if there is one. If several match,
    // the last one stays open; if none matches, the page remains as it was. The title is needed
    // for tables, as the notebook has two.
    void show(NotebookItem::Kind kind, const std::string& title = {}) {
        for (const NotebookItem& item : model().items())
            if (item.kind == kind && (title.empty() || item.title == title))
                model().setPage(NotebookPage::item(item.id));
        QApplication::processEvents();
    }
    // An item page must be open. The check is an EXPECT because ASSERT can't be used in a function
    // that returns a value. Call it anew after changing the page instead of keeping the reference.
    StudioItemView& item() {
        EXPECT_NE(view->shownItemView(), nullptr);
        return *view->shownItemView();
    }

    // The tests address boxes by number, counted down the outline with Car as 0: Costs 1, Mileage
    // 2, Fuel 3, Repairs 4, Brakes 5, Pads 6. Adding or moving a line here shifts those numbers
    // and the box counts of 3, 5 and 7.
    const std::string mapText = "# Car\n## Costs\n- **Mileage:** 83,211 miles\n- **Fuel:** 9 l\n## Repairs\n"
                                "### Brakes\n- **Pads:** renewed\n";
    std::unique_ptr<ScriptedModels> scripted;
    std::unique_ptr<NotebookView> view;
    std::int64_t notebookID = 0;
};

// One long walk through a single map, where later steps lean on earlier ones: the selection of
// Mileage made by the box click is still relied on by the drag check and by the comparison of
// image sizes.
TEST_F(StudioRunTest, AMindMapOpensBranchesAsksItsChatAndSavesAnImage) {
    makeNotebook();
    show(NotebookItem::Kind::mindMap);
    MindMapView* map = item().mapView();
    ASSERT_NE(map, nullptr);
    // The check of the item's text decides what the hint line says: a notice takes the place of
    // the usual hint. The test asks the same check, so it holds in either case.
    const std::optional<std::string> notice = ReportCheck::reportNotes(item().item().content);
    EXPECT_EQ(map->hint(), notice ? QString::fromStdString(*notice) : MindMapView::hintText);
    MindMapDiagram* diagram = map->diagram();
    EXPECT_EQ(diagram->root().text, "Car");
    // The three boxes are Car, Costs and Repairs: the root shows its children, while the two
    // branches below it are still closed.
    EXPECT_EQ(diagram->boxes().size(), 3u) << "the root starts open";
    EXPECT_FALSE(map->allOpen());
    map->findChild<QToolButton*>(QStringLiteral("notebook.mapOpenAll"))->click();
    EXPECT_TRUE(map->allOpen());
    EXPECT_EQ(diagram->boxes().size(), 7u);
    EXPECT_EQ(map->findChild<QToolButton*>(QStringLiteral("notebook.mapOpenAll"))->toolTip(),
              QStringLiteral("Close All"));
    // The item view keeps the set of open branches in step with the diagram. With everything open,
    // it equals the numbers of all nodes that have children.
    EXPECT_EQ(item().openBranches(), MindMapNode::branchIDs(diagram->root()));
    // Closing one branch by its control.
    const MindMapDiagram::Box* repairs = diagram->boxOf(4);
    ASSERT_NE(repairs, nullptr);
    // Box rectangles are in the map's own unscaled coordinates, while mouse events use widget
    // pixels, so each point is multiplied by the scale before the click.
    QTest::mouseClick(diagram, Qt::LeftButton, {}, (repairs->control.center() * diagram->scale()).toPoint());
    // Closing Repairs hides Brakes and also Pads beneath it: 7 - 2 = 5.
    EXPECT_EQ(diagram->boxes().size(), 5u);
    EXPECT_FALSE(item().openBranches()->contains(4));

    // A box click shows the chat beside the map and drafts the question without its marks.
    EXPECT_EQ(StudioItemView::layout(), StudioItemView::MapLayout::map);
    const MindMapDiagram::Box* mileage = diagram->boxOf(2);
    QTest::mouseClick(diagram, Qt::LeftButton, {}, (mileage->box.center() * diagram->scale()).toPoint());
    EXPECT_EQ(StudioItemView::layout(), StudioItemView::MapLayout::both);
    EXPECT_EQ(item().selectedBox(), 2);
    // Chats about maps are kept by item number, so the draft is looked up under this map's item.
    const auto chat = model().mapChats().find(item().item().id);
    ASSERT_NE(chat, model().mapChats().end());
    // The source line is "- **Mileage:** 83,211 miles". The draft drops the list dash and the bold
    // marks, keeps the colon, and names the parent box, Costs, as the context.
    EXPECT_EQ(chat->second->draft(),
              QStringLiteral("Discuss what these sources say about Mileage: 83,211 miles, in the larger context of "
                             "Costs."));
    auto* split = item().findChild<QSplitter*>(QStringLiteral("notebook.mapSplit"));
    ASSERT_EQ(split->count(), 2);
    EXPECT_TRUE(split->widget(0)->isVisible());
    EXPECT_TRUE(split->widget(1)->isVisible());
    EXPECT_GE(split->widget(1)->minimumHeight(), 200);

    // A drag pans and is no click; a short one does nothing.
    map->setZoom(2);
    // The scroll bar's range follows the new zoom only after the layout has been processed.
    // Without this the maximum could still be the one from before.
    QApplication::processEvents();
    QScrollBar* across = map->scrollArea()->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    const QPoint start(30, 30);
    QTest::mousePress(diagram, Qt::LeftButton, {}, start);
    // The moves are built by hand so that they carry the held left button and an exact global
    // position. Three pixels is below the distance at which a press becomes a drag, so the map
    // must not scroll.
    QMouseEvent small(QEvent::MouseMove, QPointF(start + QPoint(-3, 0)),
                      diagram->mapToGlobal(QPointF(start + QPoint(-3, 0))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(diagram, &small);
    EXPECT_EQ(across->value(), 0);
    // Moving left pulls the map left, which raises the scroll offset. The distance is far larger
    // than any range here, to show that the offset is held at the maximum.
    QMouseEvent far(QEvent::MouseMove, QPointF(start + QPoint(-100000, 0)),
                    diagram->mapToGlobal(QPointF(start + QPoint(-100000, 0))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(diagram, &far);
    EXPECT_EQ(across->value(), across->maximum()) << "a drag past the edge stops at the greatest offset";
    QTest::mouseRelease(diagram, Qt::LeftButton, {}, start + QPoint(-100000, 0));
    EXPECT_EQ(item().selectedBox(), 2) << "the drag chose no box";

    // The View menu's zoom reaches the map while it shows.
    FocusedValues* values = FocusedValues::find(view.get());
    // The menu works through the focused values found from the view, and canvasZoom is set there
    // while a map is showing.
    ASSERT_TRUE(values && values->canvasZoom);
    map->setZoom(1);
    values->canvasZoom->zoomOut();
    // The zoom was put back to 1 after the drag, so one step out gives 0.8.
    EXPECT_DOUBLE_EQ(map->zoom(), 0.8);

    // The image: twice the size in pixels, the light footer, and a failed write in the hint line.
    const QImage picture = map->image();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Car.png"));
    // writeImage takes finished PNG bytes, so the picture is encoded in memory first.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    QSignalSpy written(map, &MindMapView::imageWritten);
    map->writeImage(path, buffer.data());
    ASSERT_TRUE(written.wait(60000));
    // Taking the signal out of the spy leaves it empty, so the next result is again the first
    // entry.
    EXPECT_TRUE(written.takeFirst().at(0).toBool());
    QImage read(path);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.size(), picture.size());
    // The image shows no selection: every box its headline.
    const QSizeF natural = MindMapDiagram(diagram->root(), diagram->open(), std::nullopt, {}).naturalSize();
    // The selected Mileage box makes the diagram on screen wider than one drawn without a
    // selection, so this shows that the two sizes really differ before the image is measured.
    EXPECT_LT(natural.width(), diagram->naturalSize().width());
    // The width may exceed twice the map's. The height must exceed it, since the footer needs room
    // of its own.
    EXPECT_GE(read.width(), static_cast<int>(natural.width() * 2));
    EXPECT_GT(read.height(), static_cast<int>(natural.height() * 2)) << "the footer line stands under the map";
    EXPECT_EQ(read.pixelColor(2, 2).rgb(), Theme::resolve({false, false}, Theme::Color::background).rgb());
    // The folder "missing" doesn't exist, so the file can't be opened. The signal still comes,
    // carrying false, and the problem takes over the hint line.
    map->writeImage(folder.filePath(QStringLiteral("missing/Car.png")), buffer.data());
    ASSERT_TRUE(written.wait(60000));
    EXPECT_FALSE(written.takeFirst().at(0).toBool());
    ASSERT_TRUE(map->problem());
    EXPECT_EQ(map->hint(), *map->problem());
    test::expectSheetsFollowEachSwitch(
        {test::ThemedSheet::drawn("the failed save's line", map->findChild<QLabel*>(QStringLiteral("notebook.mapHint")),
                                  &Theme::destructiveText)});
    // Saving while the library is veiled writes nothing and leaves the line as it was.
    LibraryLock::shared().setState(LibraryLock::State::veiled);
    const QString before = map->hint();
    map->writeImage(folder.filePath(QStringLiteral("Locked.png")), buffer.data());
    // Nothing is expected to arrive, so this short wait runs its full 300 ms. The missing file and
    // the unchanged hint back up the missing signal.
    EXPECT_FALSE(written.wait(300));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Locked.png"))));
    EXPECT_EQ(map->hint(), before);
    LibraryLock::shared().setState(LibraryLock::State::unlocked);
}

// Goes from the report to a good table and then to a damaged one, since the actions offered depend
// on the item: Copy for the report, CSV export for a table, and a disabled export when the table
// can't be read.
TEST_F(StudioRunTest, TablesReportsAndTheActionsAroundThem) {
    makeNotebook();
    show(NotebookItem::Kind::report);
    EXPECT_TRUE(item().findChild<QPushButton*>(QStringLiteral("notebook.copy"))->isVisible());
    EXPECT_NE(item().findChild<QWidget*>(QStringLiteral("notebook.itemText")), nullptr);
    // Copy puts the text alone on the clipboard and says so for a moment.
    item().copy();
    // The clipboard gets the stored content exactly, without the warning line that an exported
    // note starts with.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), item().item().content);
    EXPECT_EQ(item().findChild<QPushButton*>(QStringLiteral("notebook.copy"))->text(), QStringLiteral("Copied"));
    EXPECT_TRUE(waitFor([&] { return !item().copied(); }, 30000));
    EXPECT_EQ(item().findChild<QPushButton*>(QStringLiteral("notebook.copy"))->text(), QStringLiteral("Copy"));

    // Focus mode fills the window and Esc leaves it.
    QTest::mouseClick(item().findChild<QPushButton*>(QStringLiteral("notebook.focus")), Qt::LeftButton);
    EXPECT_TRUE(AppSettings::shared().boolValue(SettingKeys::notebookFocus));
    EXPECT_FALSE(view->sourcesPane()->isVisible());
    EXPECT_EQ(item().findChild<QPushButton*>(QStringLiteral("notebook.focus"))->text(), QStringLiteral("Exit Focus"));
    // Key events and focus depend on an active window, so the window is activated and waited for
    // before Esc is sent to the item view.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    item().setFocus();
    QTest::keyClick(&item(), Qt::Key_Escape);
    EXPECT_FALSE(AppSettings::shared().boolValue(SettingKeys::notebookFocus));

    // A narrow middle folds the actions into one menu with the same labels.
    view->resize(900, 800);
    QApplication::processEvents();
    ASSERT_TRUE(view->shownWidths().narrow);
    auto* menu = item().findChild<QToolButton*>(QStringLiteral("notebook.itemActions"));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(item().findChild<QPushButton*>(QStringLiteral("notebook.copy"))->isVisible());
    QStringList labels;
    for (QAction* action : menu->menu()->actions()) labels << action->text();
    EXPECT_EQ(labels, (QStringList{"Copy", "Export…", "Focus"}));
    // Back to the wide window, so that the table's actions are separate buttons again for the
    // checks below.
    view->resize(1280, 800);
    QApplication::processEvents();

    // A table sorts on screen and exports in its stored order.
    show(NotebookItem::Kind::table, "Invoices");
    EXPECT_EQ(item().findChild<QPushButton*>(QStringLiteral("notebook.copy")), nullptr);
    StudioTableView* table = item().tableView();
    ASSERT_NE(table, nullptr);
    // The header is a scroll area, so the click goes to its viewport. The point lies 10 pixels
    // inside section 1, the Total column, clear of its left edge.
    QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(table->horizontalHeader()->sectionViewportPosition(1) + 10, 5));
    // Rows are named by their stored position. The result is the exact reverse of the stored
    // order, so an export that followed the screen would show up in the bytes below.
    EXPECT_EQ(table->shownRows(), (std::vector<int>{2, 1, 0})) << "by Total: the empty cell, $1,200.00, $950.00";
    QTemporaryDir folder;
    QSignalSpy written(&item(), &StudioItemView::exportWritten);
    // The export is made from the item and not from the table view, which is why the sort has no
    // effect on it.
    item().writeExport(folder.filePath(QStringLiteral("Invoices.csv")), *StudioItemView::exportBytes(item().item()));
    ASSERT_TRUE(written.wait(60000));
    QFile csv(folder.filePath(QStringLiteral("Invoices.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Only $1,200.00 is quoted, because of its comma. The last row keeps its comma for the stored
    // empty cell.
    EXPECT_EQ(csv.readAll(), QByteArray("Number,Total\r\n10,$950.00\r\n2,\"$1,200.00\"\r\n9,\r\n"));
    EXPECT_EQ(table->shownRows(), (std::vector<int>{2, 1, 0})) << "the sort stays";

    // A damaged table says so and can't be exported.
    show(NotebookItem::Kind::table, "Broken");
    EXPECT_EQ(item().tableView(), nullptr);
    EXPECT_FALSE(item().findChild<QPushButton*>(QStringLiteral("notebook.exportCSV"))->isEnabled());
    EXPECT_EQ(item().findChild<QPushButton*>(QStringLiteral("notebook.copy")), nullptr);
    // The message is looked for by its text among all labels of the item view.
    bool damaged = false;
    for (QLabel* label : item().findChildren<QLabel*>())
        damaged = damaged || label->text() == QStringLiteral("This table can't be shown");
    EXPECT_TRUE(damaged);
}

// Items and chats share one list but are renamed and deleted through different models. Changes
// arrive in the list later, so the test waits for the entry itself to change after each action.
TEST_F(StudioRunTest, ThePaneListsRenamesAndDeletesItemsAndChats) {
    makeNotebook();
    NotebookStudioPane* pane = view->studioList();
    ASSERT_EQ(pane->shown().size(), 4u);
    EXPECT_FALSE(pane->findChild<QLabel*>(QStringLiteral("notebook.studioHint"))->isVisible());
    // Choosing a row opens it and highlights it.
    pane->list()->setCurrentRow(3);
    ASSERT_TRUE(settled());
    // No chat has been saved yet, so every row is an item and its target has a number to read.
    EXPECT_EQ(model().page(), NotebookPage::item(*pane->shown()[3].target.id));
    EXPECT_EQ(pane->list()->currentRow(), 3);

    // Renaming through the sheet: the rename sheet of a mind map, its name trimmed.
    const auto entryOf = [&](const QString& kind) {
        for (const NotebookStudioPane::Entry& entry : pane->shown())
            if (entry.kind == kind) return entry;
        // A kind that isn't listed gives an empty entry. The wait after deleting the chat uses
        // this: an empty kind means the row is gone.
        return NotebookStudioPane::Entry{};
    };
    auto* sheet = static_cast<NameSheet*>(pane->rename(entryOf(QStringLiteral("Mind map"))));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Rename Mind map"));
    EXPECT_EQ(sheet->field()->text(), entryOf(QStringLiteral("Mind map")).title);
    // The spaces and the line break around the name must be gone from the stored title, which the
    // wait below compares exactly.
    sheet->field()->setText(QStringLiteral("  Car costs \n"));
    sheet->save();
    ASSERT_TRUE(
        waitFor([&] { return entryOf(QStringLiteral("Mind map")).title == QStringLiteral("Car costs"); }, 60000));

    // A saved chat of the notebook is listed, renamed through its own model and deleted.
    Answer answer;
    answer.answer = "Am dritten des Monats.";
    const std::int64_t chatID =
        store->chats().saveTurn("Wann ist die Miete fällig?", answer, std::nullopt, notebookID, std::nullopt, false);
    // The turn was saved straight to the store, so the chat model has to be told to read its list
    // again.
    model().chat()->reloadChats();
    ASSERT_TRUE(waitFor([&] { return entryOf(QStringLiteral("Chat")).target.id == chatID; }, 60000));
    sheet = static_cast<NameSheet*>(pane->rename(entryOf(QStringLiteral("Chat"))));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Rename Chat"));
    sheet->field()->setText(QStringLiteral("Miete"));
    sheet->save();
    ASSERT_TRUE(waitFor([&] { return entryOf(QStringLiteral("Chat")).title == QStringLiteral("Miete"); }, 60000));
    auto* chatBox = static_cast<QMessageBox*>(pane->confirmDelete(entryOf(QStringLiteral("Chat"))));
    EXPECT_EQ(chatBox->text(), QStringLiteral("Delete \u201CMiete\u201D?"));
    // The button is found by its text because the order of a message box's buttons differs between
    // platforms.
    for (QAbstractButton* button : chatBox->buttons())
        if (button->text() == QStringLiteral("Delete")) button->click();
    ASSERT_TRUE(waitFor([&] { return entryOf(QStringLiteral("Chat")).kind.isEmpty(); }, 60000));
    // Closed sheets and boxes may wait for deferred deletion, which processEvents alone doesn't
    // carry out. Clearing them here keeps the search for a confirmation box below from finding an
    // old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A new, unsaved chat has no row, and the Delete command does nothing.
    model().openChat(std::nullopt);
    ASSERT_TRUE(settled());
    EXPECT_EQ(pane->list()->currentRow(), -1) << "a new chat has no row";
    pane->deleteOpen();
    EXPECT_EQ(view->findChild<QMessageBox*>(QStringLiteral("notebook.deleteEntry")), nullptr);

    // Deleting the open item: Cancel keeps it, Delete removes it and leaves a new chat open.
    show(NotebookItem::Kind::report);
    pane->deleteOpen();
    auto* box = view->window()->findChild<QMessageBox*>(QStringLiteral("notebook.deleteEntry"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(), QStringLiteral("This can't be undone."));
    // The lambda holds the box variable by reference, so after the second deleteOpen it presses
    // buttons of the new box. It stops at the first match and reports a failure if no button has
    // that text.
    const auto press = [&](const QString& text) {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text) return button->click();
        ADD_FAILURE() << text.toStdString();
    };
    press(QStringLiteral("Cancel"));
    EXPECT_EQ(model().items().size(), 4u);
    // The cancelled box has to be gone before the next one opens, since both are looked up by the
    // same object name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pane->deleteOpen();
    box = view->window()->findChild<QMessageBox*>(QStringLiteral("notebook.deleteEntry"));
    ASSERT_NE(box, nullptr);
    press(QStringLiteral("Delete"));
    ASSERT_TRUE(waitFor([&] { return model().items().size() == 3u; }, 60000));
    EXPECT_EQ(model().page().kind, NotebookPage::Kind::chat);
    // The saved chat was deleted earlier and the new one is unsaved, so only the three remaining
    // items have rows.
    EXPECT_EQ(pane->shown().size(), 3u);
}

// The open row's title stands out on the selection's fill in light and dark, as the other rows'
// titles do on the pane, and the colours follow the selection when another row is chosen.
TEST_F(StudioRunTest, TheSelectedRowsTitleStandsOutOnItsFill) {
    makeNotebook();
    NotebookStudioPane* pane = view->studioList();
    QListWidget* list = pane->list();
    // The title label is fetched from the row each time, so the colour read is the one in use
    // after the latest selection or change of look.
    const auto titleColour = [&](int row) {
        auto* title = list->itemWidget(list->item(row))->findChild<ToneLabel*>();
        return title->palette().color(QPalette::WindowText);
    };
    for (const AppAppearance look : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(look);
        QApplication::processEvents();
        const char* name = look == AppAppearance::dark ? "dark" : "light";
        // Rows 1 and 2 take turns: each is measured once as the selected row against the highlight
        // and once as the other row against the page background, in both looks.
        for (const int chosen : {1, 2}) {
            list->setCurrentRow(chosen);
            ASSERT_TRUE(settled());
            const QColor fill = list->palette().color(QPalette::Highlight);
            EXPECT_GE(Theme::contrastRatio(titleColour(chosen), fill), Theme::textContrastMinimum)
                << name << ", row " << chosen << " on its selection";
            const int other = chosen == 1 ? 2 : 1;
            EXPECT_GE(Theme::contrastRatio(titleColour(other), Theme::background()), Theme::textContrastMinimum)
                << name << ", row " << other << " not chosen";
        }
    }
    // The look applies to the whole application, so later tests would otherwise run in dark.
    AppAppearances::apply(AppAppearance::light);
}

// Assistive technology finds one element per row, with the kind and title, the open one selected,
// and opens, renames and deletes through the row's own actions.
TEST_F(StudioRunTest, TheListsRowsOpenRenameAndDeleteForAssistiveTechnology) {
    makeNotebook();
    NotebookStudioPane* pane = view->studioList();
    ASSERT_EQ(pane->shown().size(), 4u);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(pane->list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 4);
    // The expected name is built from the pane's current entry, so it stays right whatever order
    // the rows stand in.
    const auto rowOf = [&](int at) {
        const NotebookStudioPane::Entry& entry = pane->shown()[static_cast<std::size_t>(at)];
        return entry.kind + QStringLiteral(", ") + entry.title;
    };
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* row = list->child(i);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), rowOf(i));
        EXPECT_EQ(row->actionInterface()->actionNames(),
                  (QStringList{QAccessibleActionInterface::pressAction(), "Rename", "Delete"}));
        // The selected state is compared with the pane's open target for every row, which covers
        // both the open row and those that must not claim to be selected.
        EXPECT_EQ(row->state().selected != 0, pane->shown()[static_cast<std::size_t>(i)].target == pane->openTarget());
    }

    // Pressing a row opens it; it is then the selected one, and the focused one while the list has focus.
    int at = 0;
    while (pane->shown()[static_cast<std::size_t>(at)].target == pane->openTarget()) ++at;
    QAccessibleInterface* chosen = list->child(at);
    // The target is copied before the press, so the check compares the page with what the row
    // stood for beforehand.
    const NotebookStudioPane::Target target = pane->shown()[static_cast<std::size_t>(at)].target;
    chosen->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(settled());
    EXPECT_EQ(model().page(), NotebookPage::item(*target.id));
    EXPECT_TRUE(chosen->state().selected);
    pane->list()->setFocus();
    // Focus may arrive through the event loop, and the list names a focused child only while it
    // has focus.
    ASSERT_TRUE(waitFor([&] { return pane->list()->hasFocus(); }, 60000));
    EXPECT_EQ(list->focusChild(), chosen);

    // Rename: the sheet of that row, and its name in the list afterwards.
    chosen->actionInterface()->doAction(QStringLiteral("Rename"));
    auto* sheet = view->window()->findChild<NameSheet*>(QStringLiteral("notebook.nameSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), pane->shown()[static_cast<std::size_t>(at)].title);
    sheet->field()->setText(QStringLiteral("Kfz-Kosten 2025"));
    sheet->save();
    // The same row interface must report the new name, so the rename neither replaces the row's
    // element nor moves it.
    ASSERT_TRUE(
        waitFor([&] { return chosen->text(QAccessible::Name).endsWith(QStringLiteral(", Kfz-Kosten 2025")); }, 60000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Delete: the confirmation of that row; once deleted, the list has a row less.
    chosen->actionInterface()->doAction(QStringLiteral("Delete"));
    auto* box = view->window()->findChild<QMessageBox*>(QStringLiteral("notebook.deleteEntry"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), NotebookStudioPane::deleteTitle(pane->shown()[static_cast<std::size_t>(at)]));
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("Delete")) button->click();
    ASSERT_TRUE(waitFor([&] { return list->childCount() == 3; }, 60000));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list->child(i)->text(QAccessible::Name).endsWith(QStringLiteral(", Kfz-Kosten 2025")));
    // Asking for a row past the end gives null instead of the row that was deleted.
    EXPECT_EQ(list->child(3), nullptr);
}

// Takes over the fixture's set-up and helpers without running its tests again, since those belong
// to StudioRunTest alone.
class StudioScreens : public PageScreens<StudioRunTest> {};

TEST_F(StudioScreens, Screenshots) {
    makeNotebook();
    // Takes one set of pictures for a look. The steps change the map's layout and open branches,
    // so each set needs a freshly built view.
    const auto shots = [&](const QString& look) {
        show(NotebookItem::Kind::report);
        shoot(view.get(), QStringLiteral("studio-report-") + look);
        show(NotebookItem::Kind::table, "Invoices");
        item().tableView()->sortByColumn(1, Qt::AscendingOrder);
        shoot(view.get(), QStringLiteral("studio-table-sorted-") + look);
        show(NotebookItem::Kind::mindMap);
        // Box 2 lies under Costs, which starts closed, so the map has to be opened fully before
        // that box can be clicked.
        item().mapView()->toggleAll();
        MindMapDiagram* diagram = item().mapView()->diagram();
        // Calls the diagram's click directly with the same scaled point a mouse click would have.
        // This also brings up the chat beside the map.
        diagram->click(diagram->boxOf(2)->box.center() * diagram->scale());
        shoot(view.get(), QStringLiteral("studio-mindmap-both-") + look);
        // The keyboard's box, one below the chosen one, in its focus ring.
        diagram->setFocus();
        QTest::keyClick(diagram, Qt::Key_Down);
        shoot(view.get(), QStringLiteral("studio-mindmap-keyboard-") + look);
    };
    shots(QStringLiteral("light"));
    view->resize(760, 800);
    show(NotebookItem::Kind::report);
    shoot(view.get(), QStringLiteral("studio-report-narrow"));
    show(NotebookItem::Kind::mindMap);
    view->resize(900, 800);
    shoot(view.get(), QStringLiteral("studio-narrow-actions"));
    // Focus mode is pictured at full width, and the setting is switched off again before the map's
    // own image is saved.
    view->resize(1280, 800);
    AppSettings::shared().setValue(SettingKeys::notebookFocus, true);
    shoot(view.get(), QStringLiteral("studio-focus"));
    AppSettings::shared().setValue(SettingKeys::notebookFocus, false);
    item().mapView()->image().save(QDir(qEnvironmentVariable("QOR_SHOTS")).filePath("studio-saved-map.png"));
    // Pages take their colours when they are built: the dark ones are built again.
    view.reset();
    // The box click in the light set changed the stored layout to show the chat as well. Resetting
    // it lets the dark set start from the map alone.
    AppSettings::shared().setValue(StudioItemView::layoutKey, QStringLiteral("Map"));
    AppAppearances::apply(AppAppearance::dark);
    // Only the view and its model are built again. The notebook and its items are still in the
    // store, so no job has to run a second time.
    openView();
    shots(QStringLiteral("dark"));
}

} // namespace
} // namespace qor::test
