// What the Fetch Statements page opens, in the real browser headless over a real library: the
// opener's address served on 127.0.0.1, and a site row's Run on the demo bank. Each window's
// session keeps its steps in the library under the run it opened, and closing it ends the page's
// browsing.

#include "fetchpage/TriggersOpener.h"
#include "fetchpage/TriggersPage.h"
#include "fetchpage/TriggersSitesTab.h"

#include "browser/tests/BrowserFixture.h"
#include "fetchpage/TriggersInboxRow.h"
#include "guitesting/OpenedLibraryTest.h"

#include <store/ImportStore.h>
#include <store/records/RecordStore.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace qor::test {
namespace {

class TriggersPageBrowserTest : public OpenedLibraryTest {
protected:
    void SetUp() override {
        BrowserFixture::shared();
        OpenedLibraryTest::SetUp();
        window = std::make_unique<QWidget>();
        TriggersPage::Inputs inputs;
        inputs.launch = BrowserFixture::shared().launch();
        page = new TriggersPage(AppTasks::shared(), inputs, window.get());
        window->resize(1000, 800);
    }
    void TearDown() override {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("triggers.browser")) top->close();
        EXPECT_TRUE(waitFor([&] { return !page->browsing(); }, 10000));
        window.reset();
        OpenedLibraryTest::TearDown();
    }
    void open() {
        QSignalSpy shown(page, &TriggersPage::dataShown);
        window->show();
        ASSERT_TRUE(shown.wait(5000));
    }
    // The browser window over the page's window, once it shows.
    QDialog* browserWindow() {
        QDialog* found = nullptr;
        waitFor(
            [&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->objectName() == QStringLiteral("triggers.browser") && top->isVisible())
                        found = qobject_cast<QDialog*>(top);
                return found != nullptr;
            },
            30000);
        return found;
    }
    // The first stored run with a page loaded, as the window's session wrote it.
    std::optional<TriggerRun> loadedRun() {
        std::optional<TriggerRun> found;
        waitFor(
            [&] {
                for (const TriggerRun& run : store->records().triggerRuns(std::nullopt, 10))
                    for (const TriggerStep& step : run.steps)
                        if (step.kind == TriggerStep::Kind::navigation) found = run;
                return found.has_value();
            },
            30000);
        return found;
    }
    static const TriggerStep* firstPage(const TriggerRun& run) {
        for (const TriggerStep& step : run.steps)
            if (step.kind == TriggerStep::Kind::navigation) return &step;
        return nullptr;
    }
    void closeAndCount(QDialog* browser) {
        browser->close();
        ASSERT_TRUE(waitFor([&] { return !page->browsing(); }, 10000));
        EXPECT_EQ(page->browsedCount(), 1);
    }

    std::unique_ptr<QWidget> window;
    TriggersPage* page = nullptr;
};

TEST_F(TriggersPageBrowserTest, TheOpenerShowsTheTypedAddressInTheBrowserWindow) {
    open();
    page->selectTab(TriggersTab::sites);
    auto* field = page->sitesTab()->opener()->findChild<QLineEdit*>(QStringLiteral("browserAgent.addressField"));
    ASSERT_NE(field, nullptr);
    const QUrl address = BrowserFixture::shared().url("127.0.0.1", "/index.html");
    field->setText(address.toString());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(page->browsing());

    QDialog* browser = browserWindow();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("127.0.0.1"));
    const auto run = loadedRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->title, "127.0.0.1");
    EXPECT_FALSE(run->siteID);
    const TriggerStep* loaded = firstPage(*run);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->detail, "127.0.0.1/index.html");
    EXPECT_EQ(loaded->result, "Fixture Bank"); // the page's own title, served by the fixture
    auto* shown = browser->findChild<QLineEdit*>(QStringLiteral("browserAgent.address"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(waitFor([&] { return shown->text().contains(QStringLiteral("127.0.0.1")); }, 10000))
        << shown->text().toStdString();
    closeAndCount(browser);
}

TEST_F(TriggersPageBrowserTest, ASiteRowsRunOpensTheSiteUnderItsOwnRun) {
    const std::int64_t site = store->records().addTriggerSite(TriggerSite::Source::manual, "Harborline Bank", "",
                                                              "quorrel-demo://harborline.bank/", std::nullopt, 1.0);
    open();
    page->selectTab(TriggersTab::sites);
    ASSERT_TRUE(waitFor([&] { return page->sitesTab()->rows().size() == 1; }, 5000));
    emit page->sitesTab()->list()->runRequested(0);

    QDialog* browser = browserWindow();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("Harborline Bank"));
    const auto run = loadedRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->siteID, site);
    EXPECT_EQ(run->title, "Harborline Bank");
    const TriggerStep* loaded = firstPage(*run);
    ASSERT_NE(loaded, nullptr);
    // The demo bank's own page, under its own scheme's host.
    EXPECT_EQ(loaded->detail.rfind("harborline.bank", 0), 0u) << loaded->detail;
    EXPECT_FALSE(loaded->result.empty());
    closeAndCount(browser);
}

} // namespace
} // namespace qor::test
