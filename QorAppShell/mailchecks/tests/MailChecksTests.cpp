// The application's mail checks over a real vault session: dovecot on 127.0.0.1 with the test's
// own CA, the real mail printer, and a schedule whose clock and wake-ups the test moves.

#include "ImapTestServers.h"
#include "MailFilingFixture.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "guitesting/VaultSessionFixture.h"
#include "mailboxes/IntakeSourcesView.h"
#include "mailchecks/IntakePageInputs.h"
#include "mailchecks/MailChecks.h"
#include "mailintake/IntakeMailModel.h"
#include "mailintake/IntakeRangeSheet.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <mail/StagingFolders.h>
#include <database/SQLConnection.h>
#include <store/records/TriggerSiteStore.h>
#include <tests/support/ChildProcesses.h>
#include <vault/MailPassword.h>

#include <condition_variable>
#include <mutex>

namespace qor::test {
namespace {

// The mail printer's browsers that run now, started by this process.
int browsersRunning() {
    int running = 0;
    for (const ChildProcess& process : childProcesses()) running += process.name == "chromium" && !process.ended;
    return running;
}

using Clock = IntakeSchedule::Clock;

// The schedule's clock and wake-ups, moved by the test.
struct TestTime {
    std::mutex mutex;
    std::condition_variable_any woken;
    Clock::time_point now = Clock::time_point(std::chrono::hours(24 * 20000));
    int ticks = 0;
    int sleeps = 0; // passes that have gone to sleep

    MailChecks::ScheduleHooks hooks() {
        MailChecks::ScheduleHooks hooks;
        hooks.now = [this] {
            const std::lock_guard lock(mutex);
            return now;
        };
        hooks.sleep = [this](std::stop_token stop) {
            std::unique_lock lock(mutex);
            ++sleeps;
            const int seen = ticks;
            woken.wait(lock, stop, [&] { return ticks != seen; });
            return !stop.stop_requested();
        };
        return hooks;
    }
    // Moves the clock on and wakes the loop once.
    void pass(std::chrono::seconds by) {
        const std::lock_guard lock(mutex);
        now += by;
        ++ticks;
        woken.notify_all();
    }
    int slept() {
        const std::lock_guard lock(mutex);
        return sleeps;
    }
};

class MailChecksTest : public VaultSessionFixture {
protected:
    static void SetUpTestSuite() {
        VaultSessionFixture::SetUpTestSuite();
        ca = new qor::testing::TestCA;
        server = new qor::testing::DovecotServer(*ca);
    }
    static void TearDownTestSuite() {
        delete server;
        delete ca;
        VaultSessionFixture::TearDownTestSuite();
    }
    void SetUp() override {
        VaultSessionFixture::SetUp();
        fs::remove_all(server->maildir());
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(server->maildir() / sub);
        server->own();
        // Plain-text e-mails have nothing else to file: each is filed as its printed page.
        AppSettings::shared().setValue(QStringLiteral("emailKeepAll"), true);
        checks = std::make_unique<MailChecks>();
        checks->setScheduleHooks(time.hooks());
        QObject::connect(checks.get(), &MailChecks::checked, [this] { ++checkedPasses; });
        checks->follow(*session, true);
    }
    void TearDown() override {
        VaultSessionFixture::TearDown();
        checks.reset();
        MailPassword::removeAll();
    }

    static void deliver(int from, int through) {
        for (int i = from; i <= through; ++i) server->deliver(qor::testing::DovecotServer::message(i, 400));
        server->own();
    }
    std::int64_t count(const std::string& sql) { return scalar(session->library()->database(), sql); }
    // Files left in the intake's staging folder.
    std::int64_t staged() {
        std::int64_t files = 0;
        std::error_code error;
        for (fs::recursive_directory_iterator walk(stagingRoots(session->root())[0], error), end; !error && walk != end;
             walk.increment(error))
            files += walk->is_regular_file();
        return files;
    }
    // A page of its own for each e-mail.
    static std::string pdfPage(const std::string& html) {
        return pdfSaying("printed " + std::to_string(std::hash<std::string>{}(html)));
    }
    bool checkedMore(int before) {
        return waitFor([&] { return checkedPasses > before; }, 120000);
    }

    // The intake page as the application makes it over the open library, shown.
    std::unique_ptr<EmailIntakePage> intakePage() {
        auto page = std::make_unique<EmailIntakePage>(intakePageInputs(*checks, session->library(), {}, nullptr));
        page->resize(1000, 1400);
        page->show();
        return page;
    }
    IntakeSourcesView* sourcesOf(EmailIntakePage& page) { return page.findChild<IntakeSourcesView*>(); }
    MailSource addMailbox() {
        std::shared_ptr<IntakeSourcesModel> model = MailChecks::modelFor(*session->library());
        model->add({"127.0.0.1", server->tlsPort(), "anna", qor::testing::DovecotServer::password, "INBOX"},
                   std::nullopt);
        return std::get<std::vector<MailSource>>(model->sources()).back();
    }
    // The handled list's entries by where each e-mail came from.
    static std::map<std::string, int> origins(EmailIntakePage& page) {
        std::map<std::string, int> found;
        const IntakeMailModel& rows = *page.mailView()->model();
        for (int i = 0; i < rows.rowCount(); ++i) ++found[rows.row(i).email.origin];
        return found;
    }

    inline static qor::testing::TestCA* ca = nullptr;
    inline static qor::testing::DovecotServer* server = nullptr;
    TestTime time;
    std::unique_ptr<MailChecks> checks;
    int checkedPasses = 0;
};

TEST_F(MailChecksTest, ChecksAtUnlockThenEveryFifteenMinutesUntilTheLibraryLocks) {
    setUpLibrary(*session);
    ASSERT_TRUE(checkedMore(0)); // no mailbox yet
    std::shared_ptr<IntakeSourcesModel> model = MailChecks::modelFor(*session->library());
    ASSERT_TRUE(model);
    model->add({"127.0.0.1", server->tlsPort(), "anna", qor::testing::DovecotServer::password, "INBOX"}, std::nullopt);
    deliver(1, 3);

    const std::shared_ptr<ImportStore> first = session->library();
    lockAndWait(*session);
    EXPECT_EQ(MailChecks::modelFor(*first), nullptr);
    session->unlock(password);
    settle(*session);
    ASSERT_EQ(session->state(), State::unlocked);
    int passes = checkedPasses;
    ASSERT_TRUE(checkedMore(passes));
    EXPECT_EQ(count("SELECT count(*) FROM documents"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM mail_origins WHERE message = 1"), 3);
    EXPECT_EQ(count("SELECT max(last_uid) FROM mail_sources"), 3);
    EXPECT_EQ(MailChecks::intakeLog().emails().size(), 3u);
    EXPECT_EQ(MailChecks::intakeLog().emails().front().status, "Saved as PDF and sent to the library");
    EXPECT_EQ(staged(), 0);

    // 14 minutes on, the loop wakes and waits; at 15 it checks again.
    deliver(4, 5);
    const int slept = time.slept();
    passes = checkedPasses;
    time.pass(std::chrono::seconds(899));
    ASSERT_TRUE(waitFor([&] { return time.slept() > slept; }, 30000));
    EXPECT_EQ(checkedPasses, passes);
    time.pass(std::chrono::seconds(1));
    ASSERT_TRUE(checkedMore(passes));
    EXPECT_EQ(count("SELECT count(*) FROM documents"), 5);
    EXPECT_EQ(count("SELECT max(last_uid) FROM mail_sources"), 5);

    // Locking ends the loop and clears the log; the clock moving on checks nothing. The browser
    // that printed the e-mails ends with the lock, not after its idle time.
    ASSERT_EQ(browsersRunning(), 1) << "the e-mails were printed by the mail printer's browser";
    lockAndWait(*session);
    EXPECT_EQ(browsersRunning(), 0) << "the browser that printed the library's e-mails outlived the lock";
    EXPECT_TRUE(MailChecks::intakeLog().emails().empty());
    passes = checkedPasses;
    time.pass(std::chrono::seconds(3600));
    QCoreApplication::processEvents();
    EXPECT_EQ(checkedPasses, passes);
}

// The session followed may go before the checks do (a window set made anew); a library that opens
// later is none of theirs, and nothing reaches the session that went.
TEST_F(MailChecksTest, ASessionThatWentIsFollowedNoMore) {
    setUpLibrary(*session);
    ASSERT_TRUE(MailChecks::modelFor(*session->library()));
    lockAndWait(*session);
    session = std::make_unique<VaultSessionModel>(root);
    session->unlock(password);
    settle(*session);
    ASSERT_EQ(session->state(), State::unlocked);
    EXPECT_EQ(MailChecks::modelFor(*session->library()), nullptr);
}

// A lock while an e-mail prints: the batch gives up, nothing it staged outlives the lock and
// nothing counts as read, so the check at the next unlock files every e-mail.
TEST_F(MailChecksTest, ALockDuringACheckLosesNoEmailAndLeavesNothingStaged) {
    std::mutex mutex;
    std::condition_variable_any released;
    bool release = false;
    std::atomic<int> printing{0};
    checks->setPrintPDF([&](const std::string& html) {
        if (++printing == 2) {
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
        }
        return pdfPage(html);
    });
    setUpLibrary(*session);
    ASSERT_TRUE(checkedMore(0));
    MailChecks::modelFor(*session->library())
        ->add({"127.0.0.1", server->tlsPort(), "anna", qor::testing::DovecotServer::password, "INBOX"}, std::nullopt);
    deliver(1, 3);
    time.pass(std::chrono::seconds(900));
    ASSERT_TRUE(waitFor([&] { return printing.load() == 2; }, 60000));

    bool closed = false;
    session->lock(QStringLiteral("command"), [&] { closed = true; });
    ASSERT_TRUE(waitFor([&] { return MailChecks::intakeLog().emails().empty(); }, 30000));
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitFor([&] { return closed; }, 60000));
    EXPECT_EQ(staged(), 0);

    QCoreApplication::processEvents(); // the given-up check's pass
    const int passes = checkedPasses;
    session->unlock(password);
    settle(*session);
    ASSERT_TRUE(checkedMore(passes));
    EXPECT_EQ(count("SELECT count(*) FROM documents"), 3);
    EXPECT_EQ(count("SELECT max(last_uid) FROM mail_sources"), 3);
    EXPECT_EQ(staged(), 0);
}

const std::string billEmail = "From: Power Co <billing@power.example>\r\nSubject: Your December bill is ready\r\n"
                              "Date: Fri, 18 Dec 2026 07:00:00 +0100\r\nMessage-ID: <bill-7@power.example>\r\n"
                              "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                              "<p>Din str\xC3\xB8mregning er klar.</p>"
                              "<a href=\"https://my.power.example/bill?id=7\">View your bill</a>\r\n";

// An e-mail the schedule checked and one dropped on the page are filed by the one log: both rows
// in the page's list, both with their mail origins, and the dropped one's bill link a site.
TEST_F(MailChecksTest, TheScheduleAndThePageFileThroughOneLogAndBillLinksBecomeSites) {
    checks->setPrintPDF(pdfPage);
    setUpLibrary(*session);
    ASSERT_TRUE(checkedMore(0));
    const std::unique_ptr<EmailIntakePage> page = intakePage();
    const MailSource source = addMailbox();
    deliver(1, 2);
    const int passes = checkedPasses;
    time.pass(std::chrono::seconds(900));
    ASSERT_TRUE(checkedMore(passes));
    ASSERT_TRUE(waitFor([&] { return page->mailView()->model()->rowCount() == 2; }, 10000));

    ASSERT_TRUE(page->mailView()->take({IntakeSource::data(billEmail)}));
    ASSERT_TRUE(waitFor(
        [&] { return page->mailView()->model()->rowCount() == 3 && !MailChecks::intakeLog().working(); }, 30000));
    EXPECT_EQ(origins(*page), (std::map<std::string, int>{{source.address(), 2}, {"eml", 1}}));
    ASSERT_TRUE(waitFor([&] { return count("SELECT count(*) FROM documents") == 3; }, 10000));
    EXPECT_EQ(count("SELECT count(*) FROM mail_origins"), 3) << "the drop reached the library through its mail work";
    const std::vector<TriggerSite> sites = session->library()->triggers().triggerSites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].source, TriggerSite::Source::email);
    EXPECT_EQ(sites[0].url, "https://my.power.example/bill?id=7");
    EXPECT_EQ(sites[0].title, "Your December bill is ready");
    EXPECT_EQ(staged(), 0);

    // Check Now in the page's list is mail work of the library too: its e-mails get their origins.
    deliver(3, 3);
    IntakeSourcesView* list = sourcesOf(*page);
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] { return list->rowOf(source.id) != nullptr; }, 10000));
    QSignalSpy checked(list, &IntakeSourcesView::checked);
    list->rowOf(source.id)->findChild<QPushButton*>(QStringLiteral("intakeSources.check"))->click();
    ASSERT_TRUE(checked.wait(60000));
    EXPECT_EQ(checked.at(0).at(1).toString(), QStringLiteral("1 new email"));
    EXPECT_EQ(count("SELECT count(*) FROM mail_origins"), 4);
    EXPECT_EQ(origins(*page)[source.address()], 3);
}

// Fetch Dates… from the row's menu: the sheet fetches today's e-mails into the library through the
// one log; a sheet left open closes when the library locks, and a lock mid-fetch stages nothing.
TEST_F(MailChecksTest, FetchDatesFromTheMailboxListAndALockMidFetch) {
    std::mutex mutex;
    std::condition_variable_any released;
    bool holding = false;
    bool release = false;
    std::atomic<int> printing{0};
    checks->setPrintPDF([&](const std::string& html) {
        ++printing;
        std::unique_lock lock(mutex);
        if (holding) released.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
        return pdfPage(html);
    });
    setUpLibrary(*session);
    ASSERT_TRUE(checkedMore(0));
    const std::unique_ptr<EmailIntakePage> page = intakePage();
    const MailSource source = addMailbox();
    std::shared_ptr<IntakeSourcesModel> model = MailChecks::modelFor(*session->library());
    IntakeSourcesView* list = sourcesOf(*page);
    ASSERT_TRUE(waitFor([&] { return list->rowOf(source.id) != nullptr; }, 10000));
    EXPECT_EQ(list->menuItems(source.id).front(), std::make_pair(QStringLiteral("Fetch Dates\u2026"), true));

    const auto openSheet = [&]() -> QPointer<IntakeRangeSheet> {
        list->rowOf(source.id)->findChild<QToolButton*>(QStringLiteral("intakeSources.more"))->click();
        QMenu* menu = list->findChild<QMenu*>();
        if (!menu) return nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Fetch Dates\u2026")) action->trigger();
        delete menu;
        QPointer<IntakeRangeSheet> newest;
        for (IntakeRangeSheet* shown : page->findChildren<IntakeRangeSheet*>())
            if (shown->isVisible()) newest = shown;
        return newest;
    };
    deliver(1, 4);
    QPointer<IntakeRangeSheet> sheet = openSheet();
    ASSERT_TRUE(sheet);
    const QString from = sheet->from();
    const QString through = sheet->through();
    sheet->fetchButton()->click();
    ASSERT_TRUE(waitFor([&] { return model->notes().contains(source.id); }, 60000));
    EXPECT_EQ(model->notes()[source.id], rangeNote(4, 0, from, through, QDateTime::currentDateTime()).toStdString());
    EXPECT_EQ(count("SELECT count(*) FROM mail_origins"), 4);
    EXPECT_EQ(count("SELECT max(last_uid) FROM mail_sources"), 0) << "the checks carry on where they were";
    ASSERT_TRUE(waitFor([&] { return !sheet; }, 5000)) << "the sheet goes once it has started the fetch";

    // A second fetch held at its first print, and another sheet open, when the library locks.
    {
        const std::lock_guard lock(mutex);
        holding = true;
    }
    deliver(5, 6);
    printing = 0;
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    QPointer<IntakeRangeSheet> open = openSheet();
    ASSERT_TRUE(open && open != sheet);
    sheet->fetchButton()->click();
    ASSERT_TRUE(waitFor([&] { return printing.load() == 1; }, 60000));
    EXPECT_EQ(list->menuItems(source.id).front(), std::make_pair(QStringLiteral("Fetch Dates\u2026"), false))
        << "not while the mailbox is fetched";
    bool closed = false;
    session->lock(QStringLiteral("command"), [&] { closed = true; });
    ASSERT_TRUE(waitFor([&] { return MailChecks::intakeLog().emails().empty(); }, 30000));
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitFor([&] { return closed && !open; }, 60000)) << "the lock closes the sheet";
    EXPECT_EQ(staged(), 0);
    EXPECT_TRUE(model->checking().empty());
}

} // namespace
} // namespace qor::test
