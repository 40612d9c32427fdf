// The application's mail checks over a real vault session: dovecot on 127.0.0.1 with the test's
// own CA, the real mail printer, and a schedule whose clock and wake-ups the test moves.

#include "ImapTestServers.h"
#include "MailFilingFixture.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "guitesting/VaultSessionFixture.h"
#include "mailchecks/MailChecks.h"

#include <mail/StagingFolders.h>
#include <storage/SQLConnection.h>
#include <store/records/RecordStore.h>
#include <vault/MailPassword.h>

#include <condition_variable>
#include <mutex>

namespace qor::test {
namespace {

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

    // Locking ends the loop and clears the log; the clock moving on checks nothing.
    lockAndWait(*session);
    EXPECT_TRUE(MailChecks::intakeLog().emails().empty());
    passes = checkedPasses;
    time.pass(std::chrono::seconds(3600));
    QCoreApplication::processEvents();
    EXPECT_EQ(checkedPasses, passes);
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

} // namespace
} // namespace qor::test
