// The custody views over a real library: a document's timeline (rows, expansion kept across a new
// version and dropped for another document, a changed history, the session's problem, a locked
// library with Try Again) and the settings tab's check and export (counts, the export's own event,
// a second export refused in the same second, the locked state).

#include "guitesting/OpenedLibraryTest.h"

#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "theme/Theme.h"
#include "custodyviews/CustodyTimeline.h"
#include "custodyviews/SettingsCustodyView.h"

#include <intake/ImportIntake.h>
#include <pipeline/SampleLibrary.h>
#include <store/ImportStore.h>
#include <store/custody/CustodyExportStore.h>
#include <store/custody/CustodyStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>
#include <QorPages/SamplePDF.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <filesystem>

namespace qor {
namespace {

namespace fs = std::filesystem;

// Runs the timeline and the settings tab as real widgets over a library holding two one-line PDFs
// imported through the normal intake. Each test starts a load, a check or an export, looks at the
// waiting state before the event loop runs again, waits for a state or a signal, then compares the
// visible label texts with what the store holds. The base fixture provides `store`, and tests that
// close the library put a new one in its place. The session problem is static and the library in
// AppTasks is shared, so what one test sets there must be undone before the next.
class CustodyViewsTest : public test::OpenedLibraryTest {
protected:
    // The base class comes first because the imports need its `store`. An id of 0 means the import
    // left no row of that name, and the assertion then keeps the test body from running against a
    // document that isn't there.
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        first = intake("Stromrechnung März.pdf", "Stadtwerke Nord");
        second = intake("Receipt.pdf", "Greenleaf");
        ASSERT_NE(first, 0);
        ASSERT_NE(second, 0);
    }
    // The session problem belongs to the class, not to one timeline, so a function left set would
    // put its problem on the timelines of later tests.
    void TearDown() override {
        CustodyTimeline::setSessionProblem({});
        OpenedLibraryTest::TearDown();
    }
    // Writes `text` as a PDF into the temporary folder, imports it and finds its id by looking for
    // a library row with the same file name. Names must differ within a test, since the first
    // match wins. The origin "picked" is what the timeline later words as "Added from a file you
    // chose".
    std::int64_t intake(const std::string& name, const std::string& text) {
        const QString pdf = folder.filePath(QString::fromStdString(name));
        SamplePDF::write(std::vector<SamplePDF::Lines>{{text}}, pdf.toStdString(), 12, false);
        ImportIntake::intake({pdf.toStdString()}, *store, "picked");
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) return row.id;
        return 0;
    }
    // Runs SQL directly on the library's connection, past the store's own methods. The tests use
    // it to alter an event that is already recorded.
    void execute(const std::string& sql) {
        store->database().withConnection([&](const SQLConnection& c) { c.execute(sql); });
    }
    // Collects label texts as they would show if `widget` itself were on screen. Hidden labels are
    // left out, so a collapsed list or a replaced panel doesn't count. Button captions are not
    // labels and have to be read from the button.
    static QStringList texts(QWidget* widget) {
        QStringList found;
        for (auto* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(widget) && !label->text().isEmpty()) found << label->text();
        return found;
    }
    // A window's background with the usual margin, for pictures.
    static QVBoxLayout* framed(QWidget& page) {
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(24, 24, 24, 24);
        return layout;
    }
    // Waits for the state to leave loading, up to 5 seconds. It can't be used for a new version of
    // the same document: the state stays loaded during that reload, so this would return at once
    // with the old rows.
    static bool settle(CustodyTimeline& timeline) {
        return test::waitFor([&] { return timeline.state() != CustodyTimeline::State::loading; }, 5000);
    }

    // Holds the source PDFs, the CSV copies and the exported histories, and is removed with the
    // fixture.
    QTemporaryDir folder;
    std::int64_t first = 0;
    std::int64_t second = 0;
};

TEST_F(CustodyViewsTest, ADocumentsTimelineTellsItsEventsAndKeepsItsPlaceAcrossVersions) {
    CustodyTimeline timeline;
    timeline.resize(420, 600);
    timeline.show();
    timeline.showDocument(first, 1);
    // Read before anything runs the event loop, so the panel has to be there as soon as
    // showDocument returns.
    EXPECT_TRUE(texts(&timeline).contains(QStringLiteral("Loading the chain of custody…")));
    ASSERT_TRUE(settle(timeline));
    ASSERT_EQ(timeline.state(), CustodyTimeline::State::loaded);
    // Belongs to the first load. After the later reloads the test asks data() again.
    const auto& steps = timeline.data()->steps;
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().type, "document_added");
    EXPECT_FALSE(timeline.data()->problem);
    QStringList shown = texts(&timeline);
    // The count label has a singular: one step gives "1 event", two give "2 events".
    EXPECT_TRUE(shown.contains(
        QString::fromStdString(std::to_string(steps.size()) + (steps.size() == 1 ? " event" : " events"))));
    EXPECT_TRUE(shown.contains(QStringLiteral("History intact")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Show")));
    // While collapsed, the header's labels show but no event's title does. This makes the same
    // text a proof of expansion after the click.
    EXPECT_FALSE(shown.contains(QStringLiteral("Document added")));

    // The header opens the list by click and by key.
    auto* header = timeline.findChild<QWidget*>(QStringLiteral("document.custody"));
    ASSERT_TRUE(header);
    QTest::mouseClick(header, Qt::LeftButton);
    ASSERT_TRUE(timeline.expanded());
    shown = texts(&timeline);
    EXPECT_TRUE(shown.contains(QStringLiteral("Document added")));
    // The detail may carry more parts after the origin, such as the file size joined with " · ",
    // so a matching start is enough.
    EXPECT_TRUE(
        shown.contains(QStringLiteral("Added from a file you chose")) ||
        std::any_of(shown.begin(), shown.end(),
                    [](const QString& s) { return s.startsWith(QStringLiteral("Added from a file you chose")); }))
        << shown.join(QStringLiteral(" | ")).toStdString();
    // A row's time line ends with its event number. From "day, time · event 1" the section before
    // the first ", " leaves "day", which is checked below.
    const auto stepTime = std::find_if(shown.begin(), shown.end(), [&](const QString& s) {
        return s.endsWith(QStringLiteral(" · event ") + QString::number(steps.front().sequence));
    });
    ASSERT_NE(stepTime, shown.end()) << shown.join(QStringLiteral(" | ")).toStdString();
    // In the numeric date style: the day names no month.
    const QString day = stepTime->section(QStringLiteral(", "), 0, 0);
    // The pattern matches a letter of any script, so a month name in any language fails here. The
    // year must appear with all four digits.
    EXPECT_FALSE(day.contains(QRegularExpression(QStringLiteral("\\p{L}")))) << stepTime->toStdString();
    EXPECT_TRUE(day.contains(QString::number(QDate::currentDate().year()))) << stepTime->toStdString();

    // The focused header shows the focus ring at its edge.
    const QColor ring = Theme::color(Theme::focusRing);
    // Near the ring's colour: antialiasing may move a channel by a step or two.
    const auto ringAtEdge = [&] {
        // Takes a pixel one step in from the left edge at half height, where the ring is drawn.
        // `header` is captured by reference, so the lambda follows it when it is pointed at the
        // rebuilt header below.
        const QColor at = header->grab().toImage().pixelColor(1, header->height() / 2);
        // Each channel may differ by 3 either way: a ring red of 100 accepts 97 to 103.
        return std::abs(at.red() - ring.red()) <= 3 && std::abs(at.green() - ring.green()) <= 3 &&
               std::abs(at.blue() - ring.blue()) <= 3;
    };
    // The header shown now; the one before the click has gone to be deleted.
    for (QWidget* shownHeader : timeline.findChildren<QWidget*>(QStringLiteral("document.custody")))
        if (!shownHeader->isHidden()) header = shownHeader;
    // The click may have left the focus here. Without clearing it first, the check that the ring
    // is absent would depend on that.
    header->clearFocus();
    EXPECT_FALSE(ringAtEdge());
    // A widget has the focus only in the active window, so the window is activated before setFocus
    // and the test then waits for both to take effect.
    QApplication::setActiveWindow(&timeline);
    header->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return header->hasFocus(); }, 2000));
    EXPECT_TRUE(ringAtEdge());

    // A new version of the same document reloads with the list still open.
    store->custodyExports().exportCustody(first, folder.filePath(QStringLiteral("details.csv")).toStdString(), "csv",
                                          [](const CustodyExport&) { return std::string("a,b\n"); });
    // The signal marks the end of this reload, because the state reads loaded before and after it.
    // The spy must exist before showDocument.
    QSignalSpy settled(&timeline, &CustodyTimeline::settled);
    timeline.showDocument(first, 2);
    EXPECT_EQ(timeline.state(), CustodyTimeline::State::loaded) << "the rows stay until new ones come";
    ASSERT_TRUE(settled.wait(60000));
    EXPECT_TRUE(timeline.expanded());
    EXPECT_TRUE(texts(&timeline).contains(QStringLiteral("Its details as a spreadsheet (CSV)")));

    // Another document starts collapsed, from the loading panel.
    timeline.showDocument(second, 1);
    // A different id drops the old rows at once, so here the state does go through loading and
    // settle() can be used.
    EXPECT_EQ(timeline.state(), CustodyTimeline::State::loading);
    EXPECT_FALSE(timeline.expanded());
    ASSERT_TRUE(settle(timeline));
    for (const CustodyStep& step : timeline.data()->steps)
        EXPECT_NE(step.type, "exported") << "the first document's export is not the second's";
}

TEST_F(CustodyViewsTest, AChangedHistoryOrTheSessionsProblemShowsOnTheTimeline) {
    CustodyTimeline timeline;
    timeline.show();
    // The recorded events are still intact at this point, so the problem shown can have come from
    // this function alone.
    CustodyTimeline::setSessionProblem([] { return QStringLiteral("This copy of the library is older."); });
    timeline.showDocument(first, 1);
    ASSERT_TRUE(settle(timeline));
    EXPECT_EQ(timeline.data()->problem, QStringLiteral("This copy of the library is older."));
    EXPECT_TRUE(texts(&timeline).contains(QStringLiteral("History changed")));

    // The store's own finding comes before the session's.
    execute("DROP TRIGGER IF EXISTS custody_no_update");
    // Event 1 now holds a payload other than the one it was recorded with.
    execute("UPDATE custody_events SET payload = '{}' WHERE sequence = 1");
    // The session's function is still set, so both problems exist during this load and the test
    // shows which one wins. The higher version makes the timeline read the same document again.
    timeline.showDocument(first, 2);
    ASSERT_TRUE(test::waitFor(
        [&] { return timeline.data()->problem != QStringLiteral("This copy of the library is older."); }, 5000));
    // The wait above also ends if the problem has gone altogether, since an empty optional differs
    // from the text. This has to hold before the value is read.
    ASSERT_TRUE(timeline.data()->problem);
    EXPECT_TRUE(timeline.data()->problem->contains(QStringLiteral("event 1")))
        << timeline.data()->problem->toStdString();
    EXPECT_TRUE(texts(&timeline).contains(*timeline.data()->problem));
}

TEST_F(CustodyViewsTest, ALockedLibraryFailsTheLoadAndTryAgainLoadsOnceItIsBack) {
    CustodyTimeline timeline;
    timeline.show();
    {
        // Closing finishes later and is announced by the signal, so the spy is set up before the
        // call. The load below must not start while the store is still open.
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(60000));
    }
    timeline.showDocument(first, 1);
    ASSERT_TRUE(settle(timeline));
    ASSERT_EQ(timeline.state(), CustodyTimeline::State::failed);
    EXPECT_TRUE(
        texts(&timeline).contains(QStringLiteral("Couldn't load the chain of custody: The library is locked.")));
    // The closed store stays closed; a library opened again is another store.
    store = test::makeLibraryStore();
    AppTasks::shared().openLibrary(store);
    // No second showDocument follows: the button has to remember the document that failed and load
    // it itself.
    auto* again = timeline.findChild<QPushButton*>(QStringLiteral("document.custody.tryAgain"));
    ASSERT_TRUE(again);
    again->click();
    EXPECT_EQ(timeline.state(), CustodyTimeline::State::loading);
    ASSERT_TRUE(settle(timeline));
    EXPECT_EQ(timeline.state(), CustodyTimeline::State::loaded);
    timeline.setExpanded(true);
    // The new library holds none of the imported documents, so the old id has no events there.
    // That is a loaded, empty history and not a failure, and zero takes the plural.
    EXPECT_TRUE(texts(&timeline).contains(QStringLiteral("No events recorded yet.")));
    EXPECT_TRUE(texts(&timeline).contains(QStringLiteral("0 events")));
}

TEST_F(CustodyViewsTest, TheSettingsTabChecksTheHistoryAndCountsItsOwnExport) {
    SettingsCustodyView view;
    QStringList revealed;
    // Replaces the desktop's file manager, so no window opens and each reveal can be counted.
    view.revealFolder = [&](const QString& path) { revealed << path; };
    // Showing the tab starts the check, so the spy has to be listening before show().
    QSignalSpy verified(&view, &SettingsCustodyView::verified);
    view.resize(640, 480);
    view.show();
    EXPECT_TRUE(view.verifying());
    EXPECT_TRUE(texts(&view).contains(QStringLiteral("Checking the history…")));
    auto* check = view.findChild<QPushButton*>(QStringLiteral("settings.custody.verify"));
    EXPECT_EQ(check->text(), QStringLiteral("Checking…"));
    EXPECT_FALSE(check->isEnabled());
    ASSERT_TRUE(verified.wait(60000));
    // The store lists one type per event, which gives the expected count independently of the
    // view's own check.
    const std::int64_t events = std::int64_t(store->custody().custodyTypes().size());
    ASSERT_TRUE(view.report());
    EXPECT_EQ(view.report()->events, events);
    EXPECT_EQ(view.report()->head->sequence, store->custody().custodyHead()->sequence);
    QStringList shown = texts(&view);
    EXPECT_TRUE(shown.contains(QStringLiteral("Intact")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Every event links to the one before it.")));
    EXPECT_TRUE(shown.contains(QString::number(events)));

    QSignalSpy exported(&view, &SettingsCustodyView::exportFinished);
    view.exportTo(folder.path().toStdString());
    ASSERT_TRUE(exported.wait(60000));
    ASSERT_EQ(revealed.size(), 1);
    const QString name = QFileInfo(revealed.front()).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("Chain of Custody "))) << name.toStdString();
    // The sentence counts the events that went into the folder. With 5 events before the export it
    // says 5, and the check afterwards finds 6, as the export is then recorded too.
    EXPECT_EQ(view.exported(), QStringLiteral("Exported %1 events to “%2”.").arg(events).arg(name));
    // The check that follows counts the export's own event.
    ASSERT_TRUE(verified.wait(60000));
    EXPECT_EQ(view.report()->events, events + 1);

    // An export whose folder name is taken (a second export within the same second) says so and
    // leaves what is there alone.
    QTemporaryDir taken;
    // The folder name holds the UTC time to the second, with dots for colons: 14:02:07Z becomes
    // 14.02.07Z. Names for this second and the next four are taken, so the export meets one even
    // if it starts a little late.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int second = 0; second < 5; ++second) {
        const QString stamp = now.addSecs(second).toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('.'));
        QDir(taken.path()).mkpath(QStringLiteral("Chain of Custody ") + stamp + QStringLiteral("/keep"));
    }
    view.exportTo(taken.path().toStdString());
    ASSERT_TRUE(exported.wait(60000));
    EXPECT_TRUE(view.exported()->startsWith(QStringLiteral("Couldn't export the history: ")))
        << view.exported()->toStdString();
    // Still the one reveal from the first export: a failed one opens nothing.
    EXPECT_EQ(revealed.size(), 1);
    // Five folders were made and five remain, so the refused export added none beside them.
    EXPECT_EQ(QDir(taken.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 5);
    EXPECT_EQ(std::int64_t(store->custody().custodyTypes().size()), events + 1) << "a failed export records nothing";
}

TEST_F(CustodyViewsTest, TheSettingsTabWithoutALibraryAsksForAnUnlockAndKeepsItsReport) {
    SettingsCustodyView view;
    QSignalSpy verified(&view, &SettingsCustodyView::verified);
    view.show();
    ASSERT_TRUE(verified.wait(60000));
    {
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(60000));
    }
    // The test hasn't called storeChanged() here: the view has to notice the closing by itself.
    EXPECT_FALSE(view.hasStore());
    EXPECT_TRUE(texts(&view).contains(QStringLiteral("Unlock the library to check its history.")));
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("settings.custody.verify"))->isEnabled());
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("settings.custody.export"))->isEnabled());
    EXPECT_TRUE(view.report()) << "the last report is kept for when the library is back";
    // Without a store this must do nothing. Starting a check would leave the tab waiting for a
    // result.
    view.verify();
    EXPECT_FALSE(view.verifying());
    store = test::makeLibraryStore();
    AppTasks::shared().openLibrary(store);
    // With a library open again, this starts a check without a click.
    view.storeChanged();
    EXPECT_TRUE(view.verifying());
    ASSERT_TRUE(verified.wait(60000));
}

// Pictures of both views for a person to look at, written only when QOR_SCREENSHOTS names a folder.
TEST_F(CustodyViewsTest, Screenshots) {
    const QString into = qEnvironmentVariable("QOR_SCREENSHOTS");
    if (into.isEmpty()) GTEST_SKIP() << "QOR_SCREENSHOTS is not set";
    // Gives the first document an export event, so its pictures show more than the import.
    store->custodyExports().exportCustody(first, folder.filePath(QStringLiteral("a.csv")).toStdString(), "csv",
                                          [](const CustodyExport&) { return std::string("a\n"); });
    const auto shoot = [&](QWidget& widget, const QString& name) {
        // Lets the event loop run for 300 ms so that layout and painting are done before the grab.
        QTest::qWait(300);
        widget.grab().save(QDir(into).filePath(name + QStringLiteral(".png")));
    };
    for (const auto appearance : {AppAppearance::light, AppAppearance::dark}) {
        // The appearance holds for the whole application, so it is applied before the widgets of
        // this round are built.
        AppAppearances::apply(appearance);
        const QString suffix = appearance == AppAppearance::dark ? QStringLiteral("-dark") : QString();
        QWidget page;
        auto* timeline = new CustodyTimeline(&page);
        framed(page)->addWidget(timeline);
        // The stretch takes the spare height and keeps the timeline at the top of the page.
        static_cast<QVBoxLayout*>(page.layout())->addStretch(1);
        page.resize(560, 520);
        page.show();
        timeline->showDocument(first, 1);
        ASSERT_TRUE(settle(*timeline));
        shoot(page, QStringLiteral("timeline-collapsed") + suffix);
        timeline->setExpanded(true);
        shoot(page, QStringLiteral("timeline-expanded") + suffix);
        page.resize(340, 620);
        shoot(page, QStringLiteral("timeline-narrow") + suffix);

        QWidget tab;
        auto* view = new SettingsCustodyView(&tab);
        view->revealFolder = [](const QString&) {};
        framed(tab)->addWidget(view);
        tab.resize(680, 420);
        QSignalSpy verified(view, &SettingsCustodyView::verified);
        tab.show();
        ASSERT_TRUE(verified.wait(60000));
        QSignalSpy exported(view, &SettingsCustodyView::exportFinished);
        // Both rounds export into the same folder under names that differ by the second. Four
        // pictures at 300 ms each lie between the two exports, about 1.2 seconds, so the names
        // don't meet.
        view->exportTo(folder.path().toStdString());
        ASSERT_TRUE(exported.wait(60000));
        // The check after the export has to finish too, or the picture would show the tab still
        // checking.
        ASSERT_TRUE(verified.wait(60000));
        shoot(tab, QStringLiteral("settings-custody-exported") + suffix);
    }
    // A history changed behind the library's back.
    execute("DROP TRIGGER IF EXISTS custody_no_update");
    execute("UPDATE custody_events SET payload = '{}' WHERE sequence = 2");
    // The loop ended in dark, and this picture is taken in light.
    AppAppearances::apply(AppAppearance::light);
    QWidget page;
    auto* layout = framed(page);
    auto* timeline = new CustodyTimeline(&page);
    layout->addWidget(timeline);
    auto* view = new SettingsCustodyView(&page);
    layout->addWidget(view);
    page.resize(680, 760);
    QSignalSpy verified(view, &SettingsCustodyView::verified);
    page.show();
    timeline->showDocument(first, 1);
    ASSERT_TRUE(settle(*timeline));
    timeline->setExpanded(true);
    // The check may already have finished while the timeline was settling. wait() reacts only to a
    // new signal, so the ones already caught are looked at first.
    ASSERT_TRUE(!verified.isEmpty() || verified.wait(60000));
    shoot(page, QStringLiteral("custody-changed"));
}

} // namespace
} // namespace qor
