// The home page over a real library: the first-run card of an empty library with its samples,
// the sections once documents exist, the attention rows and where they lead, and the header.

#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "library/DocumentMenu.h"
#include "librarywindow/FirstRunCard.h"
#include "librarywindow/HomePage.h"
#include "library/ImportLines.h"
#include "library/ImportQueueModel.h"
#include "shell/LibraryView.h"
#include "librarywindow/LibraryWindow.h"
#include "librarywindow/MenuBarPanel.h"
#include "guitesting/OpenedLibraryTest.h"
#include "shell/ShellSidebar.h"
#include "guitesting/TestSupport.h"

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdio>

namespace qor {
namespace {

// The base class supplies the store, and each test builds the view over it by calling open().
// Until then there is no view, so model() and settle() may not be used. Documents added before
// open() are there on the first load; those added later need a refresh of the model.
class HomePageTest : public test::OpenedLibraryTest {
protected:
    void TearDown() override {
        // The view works on the store, so it goes before the base class takes down the library.
        view.reset();
        OpenedLibraryTest::TearDown();
    }

    // Shows the view first and sets the library after that, then waits for the model to load, so
    // that the page returned already reflects the store.
    HomePage& open() {
        view = std::make_unique<LibraryView>(std::make_shared<PaletteStore>(), LibraryView::Hooks{});
        view->resize(1100, 760);
        view->show();
        view->setLibrary(store);
        settle();
        auto* page = view->findChild<HomePage*>();
        EXPECT_TRUE(page);
        return *page;
    }
    ImportQueueModel& model() { return *view->library()->model(); }
    void settle() {
        ASSERT_TRUE(test::waitFor([this] { return !model().busy(); }, 20000));
        QCoreApplication::processEvents(); // widgets added to a shown layout show on the next pass
    }
    // Writes straight to the store, past the model. The id is looked up by name, so a name must be
    // used once per library; 0 means that no row was found.
    std::int64_t addDocument(const std::string& name, const std::string& status) {
        // The counter runs on across the tests of the process, giving each document a hash of its
        // own: the first is 63 zeros and a 1. The buffer holds 64 digits and the terminating zero.
        static int next = 0;
        char sha[65];
        std::snprintf(sha, sizeof sha, "%064x", ++next);
        EXPECT_TRUE(store->documents().addDocument(sha, name, 10, status, "test", {}));
        for (const LibraryRow& row : store->documents().libraryRows())
            if (row.name == name) return row.id;
        return 0;
    }
    // The labels are computed from the model and not read from the widgets; the page passed in
    // isn't used.
    std::vector<QString> attentionLabels(const HomePage&) {
        std::vector<QString> labels;
        for (const auto& row : HomePage::attention(model())) labels.push_back(row.label);
        return labels;
    }

    std::unique_ptr<LibraryView> view;
};

TEST(HomePageTextTest, GreetingNameAndArchiveCount) {
    test::app();
    // The cases sit on both sides of each change: morning runs from 5:00 to 11:59, afternoon from
    // 12:00 to 16:59, and evening from 17:00 across midnight to 4:59.
    const struct {
        QTime time;
        const char* greeting;
    } cases[] = {{{4, 59}, "Good evening"},   {{5, 0}, "Good morning"},     {{11, 59}, "Good morning"},
                 {{12, 0}, "Good afternoon"}, {{16, 59}, "Good afternoon"}, {{17, 0}, "Good evening"},
                 {{0, 0}, "Good evening"}};
    for (const auto& c : cases) EXPECT_EQ(HomePage::greeting(c.time), QString::fromUtf8(c.greeting)) << c.greeting;
    // Leading spaces are skipped and the name ends at the next space; without a name the greeting
    // falls back to "there".
    EXPECT_EQ(HomePage::firstName(QStringLiteral("  Jörg   Weiß ")), QStringLiteral("Jörg"));
    EXPECT_EQ(HomePage::firstName(QString()), QStringLiteral("there"));
    EXPECT_EQ(HomePage::archiveCountText(0), QStringLiteral("0 documents in the archive"));
    EXPECT_EQ(HomePage::archiveCountText(1), QStringLiteral("1 document in the archive"));
}

TEST_F(HomePageTest, AnEmptyLibraryOffersTheSamplesAndThenShowsItsSections) {
    HomePage& page = open();
    EXPECT_TRUE(page.firstRun()->isVisible());
    EXPECT_FALSE(page.sections()->isVisible());
    // The dot separates the date from the document count, so its absence means that an empty
    // library shows no count.
    EXPECT_FALSE(page.dateLine()->text().contains(QStringLiteral("\u00b7")));

    QPushButton* samples = page.firstRun()->samplesButton();
    ASSERT_TRUE(samples->isEnabled());
    samples->click();
    // Checked right after the click, with no events processed in between: the model and the button
    // must change within the click itself.
    EXPECT_TRUE(model().adding());
    EXPECT_FALSE(samples->isEnabled()) << "a second press would do nothing";
    // The samples are counted as saved before the page has necessarily been laid out anew, hence
    // the settle() that follows before visibility is checked.
    ASSERT_TRUE(test::waitFor([this] { return model().counts().saved == 6; }, 20000));
    settle();
    EXPECT_FALSE(page.firstRun()->isVisible());
    EXPECT_TRUE(page.sections()->isVisible());
    EXPECT_TRUE(page.dateLine()->text().endsWith(QStringLiteral(" \u00b7 6 documents in the archive")))
        << page.dateLine()->text().toStdString();
    auto* message = page.findChild<ImportMessageLine*>();
    ASSERT_TRUE(message && message->text()->isVisible());
    EXPECT_EQ(message->text()->text(),
              QStringLiteral("Added 6 sample documents. Delete them like any other document."));
    // Six documents are saved, but the list of recent ones stops at five.
    EXPECT_EQ(HomePage::recent(model().wholeRows()).size(), 5u);
    // The label must not exist at all here, which is stricter than being hidden.
    EXPECT_FALSE(view->findChild<QLabel*>(QStringLiteral("home.recent.none")));
}

TEST_F(HomePageTest, AttentionRowsCountTheLibraryAndLeadToTheirFilteredPage) {
    addDocument("Kontoauszug März.pdf", "queued");
    HomePage& page = open();
    EXPECT_TRUE(page.sections()->isVisible()) << "queued documents alone end the first run";
    // The count covers saved documents only, so the queued one gives 0, yet the count is shown
    // because the first run is over.
    EXPECT_TRUE(page.dateLine()->text().endsWith(QStringLiteral(" \u00b7 0 documents in the archive")));
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("home.attention.none"))->isVisible());
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("home.recent.none"))->isVisible());

    // Goes in as queued and is then marked as failed, which leaves one failed and one queued
    // document. Only the failed one makes an attention row.
    const std::int64_t failed = addDocument("Scan.pdf", "queued");
    store->documents().recordFailure(failed, "The file is damaged.", true);
    model().refresh();
    settle();
    EXPECT_EQ(attentionLabels(page), std::vector<QString>{QStringLiteral("Documents that couldn't be read")});
    QPushButton* row = nullptr;
    // The rows share one object name, so the right one is found by its accessible name, which is
    // the label followed by the count.
    for (auto* button : view->findChildren<QPushButton*>(QStringLiteral("homeRow")))
        if (button->accessibleName() == QStringLiteral("Documents that couldn't be read, 1")) row = button;
    ASSERT_TRUE(row);
    row->click();
    settle();
    EXPECT_EQ(view->model()->page(), ShellPage::documents);
    // The click does two things: it changes the page and sets the status filter. That is why the
    // queued document is missing from the rows below.
    EXPECT_EQ(model().status(), ImportStatus::failed);
    ASSERT_EQ(model().rows().size(), 1u);
    EXPECT_EQ(model().rows().front().id, failed);
}

// Pictures of the window for a person to look at; only when QOR_SHOTS names a folder.
class HomePageScreens : public HomePageTest {
protected:
    void SetUp() override {
        // Skipping returns before the base SetUp runs, so no store is opened in that case.
        if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) GTEST_SKIP() << "QOR_SHOTS is not set";
        HomePageTest::SetUp();
    }
    void TearDown() override {
        // GoogleTest calls TearDown after a skipped SetUp too. Without a store there is nothing
        // for the base class to close.
        if (store) HomePageTest::TearDown();
    }
};

TEST_F(HomePageScreens, Screens) {
    const QString shots = qEnvironmentVariable("QOR_SHOTS");
    QDir().mkpath(shots);
    // Saves the widget as a PNG under the given name, once pending events have been worked off.
    const auto grab = [&](QWidget* widget, const char* name) {
        for (int pass = 0; pass < 5; ++pass) QApplication::processEvents(); // queued rebuilds, then their layout
        widget->grab().save(shots + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
    };
    HomePage& page = open();
    view->resize(1200, 800);
    grab(view.get(), "home-empty");
    page.firstRun()->samplesButton()->click();
    ASSERT_TRUE(test::waitFor([this] { return model().counts().saved == 6; }, 20000));
    settle();
    grab(view.get(), "home-samples");
    view->model()->setPage(ShellPage::documents);
    grab(view.get(), "documents");
    std::set<std::int64_t> first{model().rows().front().id};
    QMenu* menu = view->documentMenu()->menu(first, view.get());
    // popup() returns at once, where exec() would block until someone closes the menu.
    menu->popup(view->mapToGlobal(QPoint(400, 300)));
    grab(menu, "context-menu");
    menu->close();
    // The menu belongs to the caller, so it is deleted by hand.
    delete menu;

    const std::int64_t queued = addDocument("Stromrechnung Jänner.pdf", "queued");
    addDocument("Kontoauszug März.pdf", "queued");
    store->documents().recordFailure(queued, "The file is damaged.", true);
    // Paused before the refresh, so that the next picture shows the paused state together with the
    // failed document.
    model().setPaused(true);
    model().refresh();
    settle();
    // The removal reports back through the callback after the call has returned, so the flag is
    // waited for before the picture is taken.
    bool done = false;
    model().removeFailed(model().rows().front().id, QStringLiteral("Arztrechnung Dr. Özdemir.pdf"),
                         [&done] { done = true; });
    ASSERT_TRUE(test::waitFor([&done] { return done; }, 5000));
    settle();
    view->model()->setPage(ShellPage::home);
    grab(view.get(), "home-paused-banner");
    view->resize(760, 800);
    grab(view.get(), "home-narrow");
    AppAppearances::apply(AppAppearance::dark);
    view->resize(1200, 800);
    grab(view.get(), "home-dark");
    view->model()->setPage(ShellPage::documents);
    grab(view.get(), "documents-dark");
    // The panel is created after the change to dark and the second one after the change back, so
    // each is built under the appearance it is pictured in.
    MenuBarPanel panel(MenuBarPanel::Actions{});
    panel.show();
    grab(&panel, "menubar-dark");
    // The appearance applies to the whole application, so this also keeps later tests in the
    // process from running in dark.
    AppAppearances::apply(AppAppearance::light);
    MenuBarPanel lightPanel(MenuBarPanel::Actions{});
    lightPanel.show();
    grab(&lightPanel, "menubar-light");
}

} // namespace
} // namespace qor
