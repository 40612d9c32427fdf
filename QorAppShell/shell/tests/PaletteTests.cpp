// The command palette driven through its real widgets.
#include "appcore/AppSettings.h"
#include "shell/AppShell.h"
#include "shell/CommandPalette.h"
#include "appcore/LibraryLock.h"
#include "shell/ProductTour.h"
#include "shell/LibraryRootView.h"
#include "shell/LibraryView.h"
#include "shell/MainWindow.h"
#include "shell/QuorrelScenes.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <QLineEdit>
#include <QAccessible>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// A store without a library behind it: one organization whatever is typed, and document 42 for a
// query holding "acme" in any case. With failing set, asking for the people and organizations
// throws, which stands for a search that breaks off.
std::shared_ptr<PaletteStore> fakeStore(bool failing = false) {
    auto store = std::make_shared<PaletteStore>();
    store->entityItems = [failing] {
        if (failing) throw std::runtime_error("The library is locked.");
        return QList<PaletteStore::Entity>{{QStringLiteral("Acme Power"), EntityKind::organization, std::nullopt}};
    };
    // This key ends up in the row's id, so "Acme Power" is found below as "entity-acme power".
    store->entityKey = [](const QString& name) { return name.toLower(); };
    store->libraryRows = [](const QString& query) {
        QList<PaletteStore::Row> rows;
        if (query.contains(QStringLiteral("acme"), Qt::CaseInsensitive))
            rows.append({42, QStringLiteral("Acme invoice"), QStringLiteral("invoice"), std::nullopt, std::nullopt});
        return rows;
    };
    return store;
}

// A click as the window system delivers it, so that a modal window in front blocks it.
void systemClick(QWidget* widget, QPoint pos) {
    // Sent to the native window, not straight to the widget, so the position has to be given in
    // the window's coordinates.
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(widget->window(), pos));
}

// Each test opens the palette itself, since the store it needs differs. palette() gives null once
// the palette has gone, which is what the closing tests wait for.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override { test::resetShellState(); }
    void open(std::shared_ptr<PaletteStore> store) {
        scenes = std::make_unique<QuorrelScenes>(store);
        scenes->mainWindow()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scenes->mainWindow()));
        library()->togglePalette();
        ASSERT_TRUE(palette());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(palette()));
    }
    LibraryView* library() { return scenes->mainWindow()->root()->library(); }
    CommandPalette* palette() { return library()->palette(); }
    QStringList rowIds() {
        QStringList ids;
        for (const auto& row : palette()->rows()) ids.append(row.id);
        return ids;
    }
    std::unique_ptr<QuorrelScenes> scenes;
};

} // namespace

TEST_F(PaletteTest, EmptyQueryListsEveryCommandAndReturnGoesHome) {
    open(fakeStore());
    // Starts away from Home, so that Return has a change of page to show.
    library()->model()->setPage(ShellPage::chat);
    const auto rows = palette()->rows();
    // That makes 19 rows: indexes 0 to 14 come first, the Accounting group begins at 15, and the
    // tour is last at 18.
    ASSERT_EQ(rows.size(), 15 + 3 + 1);
    EXPECT_EQ(rows.first().title, QStringLiteral("Go to Home"));
    EXPECT_EQ(rows[15].group, QStringLiteral("Accounting"));
    EXPECT_EQ(rows.last().id, QStringLiteral("tour"));
    EXPECT_TRUE(palette()->field()->hasFocus());
    // Return without any arrow key acts on the first row, so a row is already chosen when the
    // palette opens.
    QTest::keyClick(palette()->field(), Qt::Key_Return);
    EXPECT_EQ(library()->model()->page(), ShellPage::home);
    EXPECT_TRUE(test::waitFor([this] { return !library()->palette(); }));
}

TEST_F(PaletteTest, TypingFiltersCommandsThenAddsPeopleAndDocuments) {
    open(fakeStore());
    // The spy is set up before the typing, so a search that ends quickly isn't missed.
    QSignalSpy finished(palette(), &CommandPalette::searchFinished);
    QTest::keyClicks(palette()->field(), QStringLiteral("acme"));
    EXPECT_TRUE(rowIds().isEmpty()); // no command title holds "acme" and the search waits
    // Sixty seconds is the longest wait, not a pause: wait() returns as soon as the signal comes.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(rowIds(), (QStringList{"entity-acme power", "doc-42"}));
    QTest::keyClick(palette()->field(), Qt::Key_Down);
    EXPECT_EQ(palette()->selected(), 1);
    // With two rows the choice goes from 0 to 1, then round to 0, and Up from 0 goes round to 1.
    QTest::keyClick(palette()->field(), Qt::Key_Down);
    EXPECT_EQ(palette()->selected(), 0); // wraps to the first row
    QTest::keyClick(palette()->field(), Qt::Key_Up);
    EXPECT_EQ(palette()->selected(), 1);
}

TEST_F(PaletteTest, AccountingRowsFollowSimpleModeAndOpenTheirTab) {
    open(fakeStore());
    QTest::keyClicks(palette()->field(), QStringLiteral("acc"));
    EXPECT_EQ(rowIds(), (QStringList{"go-accounting"}));
    // The typed "acc" stays as it is; the rows are worked out again from the setting alone. Chart
    // of Accounts matches as well and is offered outside simple mode.
    AppSettings::shared().setValue(SettingKeys::accountingSimple, false);
    EXPECT_EQ(rowIds(), (QStringList{"go-accounting", "accounting-chartOfAccounts"}));
    palette()->field()->setText(QStringLiteral("recurring"));
    ASSERT_EQ(rowIds(), (QStringList{"accounting-recurring"}));
    // Return must set both the page and its tab; going to Accounting alone would leave the tab as
    // it was.
    QTest::keyClick(palette()->field(), Qt::Key_Return);
    EXPECT_EQ(library()->model()->page(), ShellPage::accounting);
    EXPECT_EQ(library()->model()->accountingTab(), AccountingTab::recurring);
}

TEST_F(PaletteTest, NoMatchShowsTheEmptyTextAndAFailureStaysAboveCommands) {
    open(fakeStore(true));
    // The trailing space is deliberate: the message below must quote the text just as typed.
    palette()->field()->setText(QStringLiteral("q "));
    EXPECT_TRUE(rowIds().isEmpty());
    auto* empty = palette()->findChild<QLabel*>(QStringLiteral("paletteEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No pages or documents match \u201Cq \u201D."));
    QSignalSpy finished(palette(), &CommandPalette::searchFinished);
    palette()->field()->setText(QStringLiteral("doc"));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(palette()->searchFailed());
    // The failed search takes away no command: Documents is still offered beside the failure.
    EXPECT_EQ(rowIds(), (QStringList{"go-documents"}));
    // New text clears the failure at once, before its own search has ended.
    palette()->field()->setText(QStringLiteral("d"));
    EXPECT_FALSE(palette()->searchFailed());
}

TEST_F(PaletteTest, TourRowReplaysTheTour) {
    open(fakeStore());
    // Watches the shared object, because the tour's row asks for the replay there and the overlay
    // starts from it.
    QSignalSpy replay(&TourReplay::shared(), &TourReplay::replay);
    palette()->field()->setText(QStringLiteral("tour"));
    QTest::keyClick(palette()->field(), Qt::Key_Return);
    EXPECT_EQ(replay.count(), 1);
    EXPECT_EQ(library()->shell()->tour()->step(), 0);
}

TEST_F(PaletteTest, EscapeCloses) {
    open(fakeStore());
    QTest::keyClick(palette()->field(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([this] { return !library()->palette(); }));
}

TEST_F(PaletteTest, CtrlKClosesItAndTheMenuBarStillOpens) {
    open(fakeStore());
    QMenuBar* bar = scenes->mainWindow()->menuBar();
    QAction* edit = bar->actions()[1];
    // An ordinary widget click would get through even behind a modal window. This one fails if the
    // palette blocks the main window.
    systemClick(bar, bar->actionGeometry(edit).center());
    ASSERT_TRUE(test::waitFor([edit] { return edit->menu()->isVisible(); }));
    edit->menu()->close();
    // The field holds text when Ctrl+K arrives. On some platforms a QLineEdit itself uses that key
    // to delete to the end of the line, so the palette must get it first.
    QTest::keyClicks(palette()->field(), QStringLiteral("cha"));
    QTest::keyClick(palette()->field(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(test::waitFor([this] { return !library()->palette(); }));
}

TEST_F(PaletteTest, ABackdropDimsTheWindowBehindIt) {
    open(fakeStore());
    const QImage shot = library()->grab().toImage();
    // Four pixels in from the lower left corner lies the sidebar's background. Lightness runs from
    // 0 to 255, and the pixel must be at least 41 darker than the undimmed pane.
    const QColor sidebar = shot.pixelColor(4, shot.height() - 4);
    EXPECT_LT(sidebar.lightness(), Theme::paneBackground().lightness() - 40);
}

TEST_F(PaletteTest, TheListFitsItsRowsAndAnEmptyResultShowsTheWholePanel) {
    open(fakeStore());
    QTest::keyClicks(palette()->field(), QStringLiteral("chat"));
    QListWidget* list = palette()->results();
    ASSERT_EQ(list->count(), 2); // the heading and Go to Chat
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    // The list is just as tall as its two rows plus its frame above and below, so there is nothing
    // to scroll.
    EXPECT_EQ(list->height(), list->sizeHintForRow(0) + list->sizeHintForRow(1) + 2 * list->frameWidth());

    palette()->field()->setText(QStringLiteral("zzqx"));
    auto* panel = palette()->findChild<QFrame*>(QStringLiteral("commandPalette"));
    auto* empty = palette()->findChild<QLabel*>(QStringLiteral("paletteEmpty"));
    ASSERT_TRUE(panel && empty);
    // Lets the new layout happen before sizes are measured.
    QApplication::processEvents();
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(list->isVisible());
    // The label's corner is mapped into the panel, so that both rectangles are in the same
    // coordinates.
    EXPECT_TRUE(panel->rect().contains(QRect(empty->mapTo(panel, QPoint()), empty->size())));
    EXPECT_GE(panel->height(), panel->sizeHint().height());
    EXPECT_TRUE(palette()->rect().contains(panel->geometry()));
    // An empty mask means the widget isn't clipped. Otherwise the panel minus the mask must leave
    // nothing over.
    EXPECT_TRUE(palette()->mask().isEmpty() || (QRegion(panel->geometry()) - palette()->mask()).isEmpty())
        << "the mask cuts the panel";
}

TEST_F(PaletteTest, ScreenReadersFindTheDialogAndTheHighlightedRow) {
    open(fakeStore());
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(palette());
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Command palette"));
    QListWidget* list = palette()->results();
    // From the first row, Go to Home, Down moves to the second, Go to Import. The focus stays in
    // the field, so the list has to make its row known by itself.
    QTest::keyClick(palette()->field(), Qt::Key_Down);
    const QModelIndex current = list->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.data(Qt::DisplayRole).toString(), QStringLiteral("Go to Import"));
    EXPECT_TRUE(list->selectionModel()->isSelected(current));
    QAccessibleInterface* results = QAccessible::queryAccessibleInterface(list);
    QStringList selected;
    // Goes through each accessible child, headings too, so a second row wrongly marked as selected
    // would show up.
    for (int i = 0; i < results->childCount(); ++i)
        if (results->child(i)->state().selected) selected.append(results->child(i)->text(QAccessible::Name));
    EXPECT_EQ(selected, QStringList{QStringLiteral("Go to Import")});
}
