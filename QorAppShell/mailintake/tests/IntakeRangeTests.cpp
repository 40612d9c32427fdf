// The date-range fetch against dovecot on 127.0.0.1, over a real library and a private keyring.

#include "IntakeMailFixture.h"

#include "mailintake/IntakeRangeSheet.h"
#include "mailintake/IntakeDateField.h"
#include "mailintake/IntakeSourceRange.h"

#include <imap/tests/ImapTestServers.h>
#include <store/records/MailStore.h>
#include <tests/support/KeyringDaemon.h>
#include <vault/MailPassword.h>

#include <QLabel>
#include <set>
#include <QPushButton>

namespace qor {
namespace {

namespace fs = std::filesystem;
using testing::DovecotServer;

// Runs the date-range fetch end to end. One mail server serves the whole suite: a test fills its
// inbox with messages stamped to chosen days, adds a source through the model, calls fetchRange
// and then reads the note left on the source, the e-mail log and the server's own login lines.
// Locking is played by a counter that answers the fetch's questions. The day arithmetic, the
// wording of notes and the sheet that starts a fetch are checked without the server.
TEST(IntakeRange, DaysAndNotes) {
    test::app();
    // Covers a leap day, a year's end and March 29, 2026, when many European clocks go forward.
    // Text that is empty or no day has no day after it.
    const std::vector<std::pair<QString, std::optional<QString>>> days = {{"2024-02-28", QString("2024-02-29")},
                                                                          {"2023-12-31", QString("2024-01-01")},
                                                                          {"2026-03-28", QString("2026-03-29")},
                                                                          {"", std::nullopt},
                                                                          {"yesterday", std::nullopt}};
    for (const auto& [day, after] : days) EXPECT_EQ(dayAfter(day), after) << day.toStdString();
    // A fixed present, because the note leaves out the year only when it is the current one: seen
    // from 2026, December 1, 2025 keeps its year and January 2, 2026 drops it.
    const QDateTime now(QDate(2026, 12, 20), QTime(12, 0));
    EXPECT_EQ(rangeNote(120, 0, "2026-11-20", "2026-12-20", now), QStringLiteral("120 emails from Nov 20 to Dec 20"));
    EXPECT_EQ(rangeNote(1, 2, "2025-12-01", "2026-01-02", now),
              QStringLiteral("1 email from Dec 1, 2025 to Jan 2; skipped 2 that couldn't be fetched or saved"));
    EXPECT_EQ(rangeNote(0, 0, "2026-12-20", "2026-12-20", now), QStringLiteral("0 emails from Dec 20 to Dec 20"));
}

class IntakeRangeTest : public test::IntakeMailFixture {
protected:
    static void SetUpTestSuite() {
        ca_ = new testing::TestCA;
        server_ = new DovecotServer(*ca_);
        daemon_.start();
    }
    static void TearDownTestSuite() {
        // Torn down in reverse, so that the authority outlives the server built from it.
        daemon_.remove();
        delete server_;
        delete ca_;
    }

    void SetUp() override {
        // The base goes first: the model below is built on its store.
        IntakeMailFixture::SetUp();
        IntakeSourcesModel::Providers providers{
            *store,
            [] { return true; },
            [](IntakeSourcesModel&, const IntakeIMAPFetched&, const MailSource&, const auto&) { return false; },
            [](IntakeSourcesModel&, const MailSource&, const std::string&) {},
            {}};
        model = std::make_unique<IntakeSourcesModel>(providers);
    }
    void TearDown() override {
        // The model goes before the base takes down the store it was built on. The keyring serves
        // the whole suite, so saved passwords are cleared for the next test.
        model.reset();
        MailPassword::removeAll();
        IntakeMailFixture::TearDown();
    }

    // Messages the server received at noon of each day given, in order.
    static void fillInbox(const std::vector<QDate>& days) {
        // The server is shared, so messages of an earlier test would otherwise be counted in this
        // one.
        fs::remove_all(server_->maildir());
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(server_->maildir() / sub);
        int number = 0;
        std::set<fs::path> dated;
        for (const QDate& day : days) {
            server_->deliver(DovecotServer::message(++number, 64));
            // Noon is far from both midnights: a zone shift of less than twelve hours leaves the
            // message on its day.
            const auto received =
                std::chrono::system_clock::from_time_t(QDateTime(day, QTime(12, 0)).toSecsSinceEpoch());
            for (const auto& entry : fs::directory_iterator(server_->maildir() / "new"))
                if (dated.insert(entry.path()).second)
                    fs::last_write_time(entry.path(), fs::file_time_type::clock::from_sys(received));
        }
        server_->own();
    }

    // Relies on the newest source being listed last. Should the model report something other than
    // a list, std::get throws and the test fails here.
    MailSource added(const std::string& password = DovecotServer::password) {
        model->add({"127.0.0.1", server_->tlsPort(), "anna", password, "INBOX"}, std::nullopt);
        const auto loaded = model->sources();
        return std::get<std::vector<MailSource>>(loaded).back();
    }

    IntakeRangeFetch fetcher() {
        IntakeRangeFetch fetch;
        fetch.model = model.get();
        fetch.log = log.get();
        // Each question is counted before it is compared, so the first openFor questions hear yes
        // and later ones no: with 2, the third finds the app locked. The count runs on across
        // fetches of one test.
        fetch.unlocked = [this] { return ++unlockedAsks <= openFor; };
        return fetch;
    }

    // The stored row as the database holds it, every column.
    std::string storedRow(std::int64_t id) {
        return store->database().withConnection([&](const SQLConnection& c) {
            std::string row;
            const SQLRows rows = c.query("SELECT * FROM mail_sources WHERE id = ?1", {id});
            // Each value is written as text, integer and double, so a change shows whatever the
            // column's type. An id without a row makes at(0) throw.
            for (const SQLValue& value : rows.at(0))
                row += value.textValue().value_or("") + "|" + std::to_string(value.intValue().value_or(0)) + "|" +
                       std::to_string(value.doubleValue().value_or(0)) + ";";
            return row;
        });
    }

    // The log covers the whole suite, so only the difference between two calls says anything about
    // one fetch.
    static std::int64_t logins() {
        const std::string log = server_->log();
        std::int64_t count = 0;
        for (std::size_t at = log.find("Login: user=<anna>"); at != std::string::npos;
             at = log.find("Login: user=<anna>", at + 1))
            ++count;
        return count;
    }

    static inline testing::TestCA* ca_ = nullptr;
    static inline DovecotServer* server_ = nullptr;
    static inline testing::KeyringDaemon daemon_;

    std::unique_ptr<IntakeSourcesModel> model;
    std::atomic<int> unlockedAsks{0};
    int openFor = 1'000'000;
};

TEST_F(IntakeRangeTest, OneHundredTwentyEmailsInThreeBatchesLeaveTheMailboxAsItWas) {
    std::vector<QDate> days(3, QDate(2026, 10, 1));
    // Four messages on each day from November 1 to 30, both ends included. The three before and
    // the one after must stay out, so 120 of 124 count.
    for (int i = 0; i < 120; ++i) days.push_back(QDate(2026, 11, 1).addDays(i % 30));
    days.push_back(QDate(2026, 12, 1));
    fillInbox(days);
    const MailSource source = added();
    // Gives the row known sync values before the snapshot, so a range fetch that recorded its own
    // progress there would show.
    store->mail().recordMailSync(source.id, 777, 2);
    const std::string before = storedRow(source.id);
    // Taken once the source exists, so that logins made while adding it don't count.
    const std::int64_t loginsBefore = logins();

    fetchRange(fetcher(), source, "2026-11-01", "2026-11-30", importer());

    EXPECT_EQ(model->notes()[source.id],
              rangeNote(120, 0, "2026-11-01", "2026-11-30", QDateTime::currentDateTime()).toStdString());
    EXPECT_EQ(log->emails().size(), 120u);
    EXPECT_EQ(logins() - loginsBefore, 3) << "50, 50 and 20, each on its own connection";
    EXPECT_EQ(storedRow(source.id), before);
    EXPECT_TRUE(model->checking().empty());
}

TEST_F(IntakeRangeTest, TheSameDayAndAnEmptyRange) {
    fillInbox({QDate(2026, 11, 5), QDate(2026, 11, 6), QDate(2026, 11, 7)});
    const MailSource source = added();
    // The neighbours on both sides would show a range that reaches a day too far; exactly one
    // message may match.
    fetchRange(fetcher(), source, "2026-11-06", "2026-11-06", importer());
    EXPECT_EQ(model->notes()[source.id],
              rangeNote(1, 0, "2026-11-06", "2026-11-06", QDateTime::currentDateTime()).toStdString());
    // The same source again: a range without messages replaces the earlier note with one that says
    // 0.
    fetchRange(fetcher(), source, "2025-01-01", "2025-01-31", importer());
    EXPECT_EQ(model->notes()[source.id],
              rangeNote(0, 0, "2025-01-01", "2025-01-31", QDateTime::currentDateTime()).toStdString());
}

TEST_F(IntakeRangeTest, LockingMidFetchDropsTheBatchAndSaysSo) {
    // Seventy-five messages make batches of 50 and 25. The third question, asked once the second
    // batch is fetched, hears no, so those 25 never reach the log.
    std::vector<QDate> days(75, QDate(2026, 11, 10));
    fillInbox(days);
    const MailSource source = added();
    openFor = 2; // the start and the first batch
    fetchRange(fetcher(), source, "2026-11-01", "2026-11-30", importer());
    EXPECT_EQ(model->notes()[source.id], "Date range: Stopped: Quorrel locked");
    EXPECT_EQ(log->emails().size(), 50u) << "the batch fetched after the lock is dropped";
    EXPECT_TRUE(model->checking().empty());
}

// Three refusals in a row, with notes and log checked once at the end: a trace left by any of them
// fails the test.
TEST_F(IntakeRangeTest, NothingHappensWhileLockedBusyOrWithoutALastDay) {
    fillInbox({QDate(2026, 11, 5)});
    const MailSource source = added();
    openFor = 0;
    fetchRange(fetcher(), source, "2026-11-01", "2026-11-30", importer());
    openFor = 1'000'000;
    fetchRange(fetcher(), source, "2026-11-01", "someday", importer());
    // The test itself holds the source here, as a running check would, and so has to release it at
    // the end.
    ASSERT_TRUE(model->claim(source.id));
    fetchRange(fetcher(), source, "2026-11-01", "2026-11-30", importer());
    EXPECT_TRUE(model->notes().empty());
    EXPECT_TRUE(log->emails().empty());
    model->release(source.id);
}

TEST_F(IntakeRangeTest, ASignInThatFailsLeavesItsNote) {
    fillInbox({QDate(2026, 11, 5)});
    const MailSource source = added("not the password");
    fetchRange(fetcher(), source, "2026-11-01", "2026-11-30", importer());
    // Only the opening is compared; the full note is printed if it differs.
    EXPECT_TRUE(model->notes()[source.id].starts_with("Date range: Couldn't sign in. Check the username and password"))
        << model->notes()[source.id];
    // With the password gone from the keyring the fetch fails for another reason, and the new note
    // takes the place of the old.
    MailPassword::remove(source.id, source.username, source.host);
    fetchRange(fetcher(), source, "2026-11-01", "2026-11-30", importer());
    EXPECT_TRUE(model->notes()[source.id].starts_with("Date range: This mailbox's password isn't saved"))
        << model->notes()[source.id];
}

TEST_F(IntakeRangeTest, TheSheetRefusesALastDayBeforeTheFirst) {
    MailSource source;
    source.username = "anna@home.test";
    source.mailbox = "Bills";
    std::vector<std::pair<QString, QString>> started;
    // The present is passed in, so the days offered first are known: the month up to December 20,
    // 2026.
    IntakeRangeSheet sheet(
        source, [&](const QString& from, const QString& through) { started.emplace_back(from, through); }, nullptr,
        QDateTime(QDate(2026, 12, 20), QTime(15, 0)));
    EXPECT_EQ(sheet.from(), QStringLiteral("2026-11-20"));
    EXPECT_EQ(sheet.through(), QStringLiteral("2026-12-20"));
    // Shown before the cases run, since a child of a hidden window never counts as visible and the
    // problem line couldn't be checked.
    sheet.show();
    // One day alone is a valid range. December 31 to January 1 is too, which a comparison without
    // the year would refuse.
    const std::vector<std::tuple<QString, QString, bool>> cases = {
        {"2026-12-20", "2026-12-20", true}, {"2026-12-21", "2026-12-20", false}, {"2025-12-31", "2026-01-01", true}};
    for (const auto& [from, through, fine] : cases) {
        sheet.setDays(from, through);
        EXPECT_EQ(sheet.fetchButton()->isEnabled(), fine) << from.toStdString();
        EXPECT_EQ(sheet.problemLine()->isVisible(), !fine) << from.toStdString();
    }
    sheet.setDays("2026-12-01", "2026-12-05");
    // A disabled button ignores click(), so this needs the valid range set just before. The
    // callback gets the days as text, once, and the sheet closes.
    sheet.fetchButton()->click();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::pair<QString, QString>{"2026-12-01", "2026-12-05"}));
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
} // namespace qor
