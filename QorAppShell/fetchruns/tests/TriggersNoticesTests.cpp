// Fetch notices against python3-dbusmock's notification server on the test's own session bus,
// over a real library: the import announcement and its Undo, the same press from anyone but the
// server, Undo while the library is locked, bell rows when reminders are off, and the download
// watch telling of documents read, failed, still queued or never seen, also after a restart.
#include "fetchruns/TriggersNotices.h"
#include "fetchruns/TriggersUndo.h"
#include "fetchruns/TriggersWatcher.h"

#include "guitesting/NotificationServer.h"
#include "guitesting/OpenedLibraryTest.h"
#include "webagent/TriggersWatch.h"

#include <base/StoreTime.h>
#include <bank/BankCSV.h>
#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>
#include <store/books/BankLineStore.h>
#include <store/documents/DocumentStore.h>
#include <store/records/NotificationStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QSignalSpy>

namespace qor::test {
namespace {

using namespace std::chrono_literals;

// Hashes the name rather than file contents, giving 64 hex digits. The same name yields the same
// key wherever a test needs it again: in a document row, in the pending map and in an SQL
// parameter.
std::string checksum(const std::string& name) {
    return QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Sha256).toHex().toStdString();
}

class TriggersNoticesTest : public OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        server = std::make_unique<NotificationServer>();
        ASSERT_TRUE(server->started) << "python3-dbusmock did not start";
        // The watch is one object for the whole process, so entries left by an earlier test would
        // otherwise be checked against this test's library. TearDown empties pending too, but the
        // flag is reset just here.
        TriggersWatch::shared().pending.clear();
        TriggersWatch::shared().watching = false;
        notices = std::make_unique<TriggersNotices>(AppTasks::shared(), QDBusConnection::sessionBus());
        // Both functions read fixture fields on each call, so a test can switch reminders or the
        // lock midway without building the objects again.
        notices->remindersOn = [this] { return reminders; };
        // The vault session's view; the store stays open underneath, so that the test can read it.
        notices->libraryOpen = [this] { return !locked; };
        // Undo is built on the notices and the watcher on both, which fixes the order here and the
        // reverse order in TearDown.
        undo = std::make_unique<TriggersUndo>(AppTasks::shared(), *notices);
        undo->libraryOpen = notices->libraryOpen;
        watcher = std::make_unique<TriggersWatcher>(AppTasks::shared(), *notices, *undo);
        watcher->libraryOpen = notices->libraryOpen;
        // A short pause lets the watcher come round many times within the 30 second waits of the
        // tests.
        watcher->pause = 50ms;
        // The clock stands still at now, so a download entered at now - 3601 is exactly 3601
        // seconds old however slowly the test runs.
        watcher->clock = [this] { return now; };
        // The notices' own view of the server: a notification can be shown.
        ASSERT_TRUE(waitFor([&] { return notices->remindersAllowed(); }, 30000));
    }
    // Googletest runs this even when an assertion in SetUp failed, for example because the server
    // did not start. Pointers not yet filled are null then, and resetting them does nothing.
    void TearDown() override {
        watcher.reset();
        undo.reset();
        notices.reset();
        server.reset();
        TriggersWatch::shared().pending.clear();
        // The base fixture closes the library, so its part is skipped when the library is no
        // longer open.
        if (AppTasks::shared().hasLibrary()) OpenedLibraryTest::TearDown();
    }

    // Three lines of a bank file in the checking account.
    std::vector<std::int64_t> importLines() {
        // Takes the first row without asking whether there is one, so the library must already
        // hold an account with code 1000.
        const std::int64_t account = store->database().withConnection([](const SQLConnection& c) {
            return c.query("SELECT id FROM accounts WHERE code = '1000'")[0][0].intValue().value_or(0);
        });
        // The columns are given by position from 0: date, description, amount. The heading line
        // yields no row, so four lines of text give three ids.
        return store->bankLines()
            .importBankCSV("Date,Description,Amount\n2026-09-03,Fernwood Fuel,-42.10\n2026-09-04,Bäckerei "
                           "Müller,-3.80\n2026-09-05,Salary,2500.00\n",
                           BankCSV::columns(0, 1, 2), account)
            .ids;
    }
    // Counts the whole table, not one account. A result that is no integer becomes -1, which
    // cannot pass for an expected 0.
    std::int64_t lines() {
        return store->database().withConnection([](const SQLConnection& c) {
            return c.query("SELECT count(*) FROM bank_imports")[0][0].intValue().value_or(-1);
        });
    }
    // Counts events, not rows: one Undo that removes three lines adds 1 here.
    std::int64_t deletions() {
        return store->database().withConnection([](const SQLConnection& c) {
            return c.query("SELECT count(*) FROM custody_events WHERE type = 'bank_rows_deleted'")[0][0]
                .intValue()
                .value_or(-1);
        });
    }
    // Title and body of every notification the server was sent, in order.
    std::vector<std::pair<QString, QString>> shown() const {
        std::vector<std::pair<QString, QString>> texts;
        // Notify carries its title as argument 3 and its body as argument 4. The tests read the
        // actions from 5 and the hints from 6.
        for (const QVariantList& args : server->calls(QStringLiteral("Notify")))
            texts.emplace_back(args.at(3).toString(), args.at(4).toString());
        return texts;
    }
    // Searches everything sent since the server started, not just the newest, so it tells nothing
    // about order and is also satisfied by an older notification with the same texts. Title and
    // body must both match in full.
    bool shows(const QString& title, const QString& body) {
        return waitFor(
            [&] {
                const auto texts = shown();
                return std::find(texts.begin(), texts.end(), std::pair{title, body}) != texts.end();
            },
            30000);
    }
    // The number of calls so far is the id of the newest notification, which holds because SetUp
    // starts a new server for each test. After two calls it returns 2.
    uint lastID() const {
        // The mock gives ids in order from 1.
        return static_cast<uint>(server->calls(QStringLiteral("Notify")).size());
    }
    std::vector<BellNotification> bell() { return store->bell().notifications(50); }
    bool reminders = true;
    // Undo and the watcher hold copies of the notices' libraryOpen function, and these read this
    // one field, so a single change locks the library for all three.
    bool locked = false;
    double now = 1'800'000'000;
    std::unique_ptr<NotificationServer> server;
    std::unique_ptr<TriggersNotices> notices;
    std::unique_ptr<TriggersUndo> undo;
    std::unique_ptr<TriggersWatcher> watcher;
};

TEST_F(TriggersNoticesTest, UndoOnTheAnnouncementRemovesTheLinesOnlyWhenTheServerPressesIt) {
    const std::vector<std::int64_t> ids = importLines();
    ASSERT_EQ(ids.size(), 3u);
    // The desktop finds the application by the entry it names itself after, not by its program.
    const QString entry = QGuiApplication::desktopFileName();
    // The name belongs to the whole process, so it is put back once the notification has been
    // recorded. The hint is then read from the recorded call, not from the current name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tarnwicklabs.Quorrel"));
    notices->announceImport({ids[0]}, "Harborline Bank", "Girokonto");
    ASSERT_TRUE(shows("Added 1 transaction to Girokonto", "From Harborline Bank, fetched by itself. Undo removes it."));
    QGuiApplication::setDesktopFileName(entry);
    // The hints arrive as a still packed D-Bus value inside the QVariant and must be unpacked
    // before a key can be looked up. Taking back() is possible because shows() has already seen a
    // call.
    const QVariantMap single =
        qdbus_cast<QVariantMap>(server->calls(QStringLiteral("Notify")).back().at(6).value<QDBusArgument>());
    EXPECT_EQ(single.value("desktop-entry").toString(), "com.tarnwicklabs.Quorrel");

    notices->announceImport(ids, "Harborline Bank", "Girokonto");
    ASSERT_TRUE(
        shows("Added 3 transactions to Girokonto", "From Harborline Bank, fetched by itself. Undo removes them."));
    const QVariantList args = server->calls(QStringLiteral("Notify")).back();
    // The list alternates between an action's key and its label. The key, "undo", is what comes
    // back in the signal when the button is pressed.
    EXPECT_EQ(args.at(5).toStringList(), (QStringList{"undo", "Undo"}));
    const QVariantMap hints = qdbus_cast<QVariantMap>(args.at(6).value<QDBusArgument>());
    EXPECT_EQ(hints.value("category").toString(), "triggers.import");
    // Nameless, the notice names no entry rather than a wrong one.
    EXPECT_EQ(hints.contains("desktop-entry"), !entry.isEmpty());
    // The press is told once the application knows the server's id of it.
    ASSERT_TRUE(waitFor([&] { return notices->undoShown(); }, 30000));
    // Two announcements were sent, so this is 2, the one covering all three lines.
    const uint id = lastID();

    // The same signal from another client, and another action, change nothing.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("forger"));
    // A connection under its own name has its own address on the bus, so the signal matches the
    // server's in path, interface, id and action and differs in its sender alone.
    QDBusMessage forged = QDBusMessage::createSignal(NotificationServer::path, NotificationServer::service,
                                                     QStringLiteral("ActionInvoked"));
    forged << id << QStringLiteral("undo");
    ASSERT_TRUE(other.send(forged));
    // Here the sender and id are right but the action is not Undo. The next press has the right
    // action with an id that was not given out, 2 + 7 = 9.
    server->press(id, "default");
    server->press(id + 7, "undo");
    QSignalSpy finished(undo.get(), &TriggersUndo::finished);
    // Waiting runs the event loop, so the three signals can arrive and be turned down. Without it
    // the line count below would prove nothing.
    EXPECT_FALSE(finished.wait(500));
    EXPECT_EQ(lines(), 3);
    QDBusConnection::disconnectFromBus(QStringLiteral("forger"));

    server->press(id, "undo");
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(lines(), 0);
    // The three lines went in one deletion, so the custody log gains a single event.
    EXPECT_EQ(deletions(), 1);
    EXPECT_TRUE(shows("Undone", "Removed 3 transactions."));
    // A second press of a spent announcement removes nothing more.
    server->press(id, "undo");
    // The wait looks for a new signal during these 300 ms. The one already recorded by the spy
    // does not satisfy it.
    EXPECT_FALSE(finished.wait(300));
}

// Lines the register removed before Undo was pressed are not counted as removed by it: the notice
// says what went, and that nothing did when all were gone.
TEST_F(TriggersNoticesTest, UndoTellsOnlyTheLinesItRemoved) {
    const std::vector<std::int64_t> ids = importLines();
    ASSERT_EQ(ids.size(), 3u);
    QSignalSpy finished(undo.get(), &TriggersUndo::finished);
    // Announces the given lines, presses Undo on that announcement and returns once the undo has
    // finished. The notices it leads to may come later, so callers wait for them with shows().
    const auto pressUndo = [&](const std::vector<std::int64_t>& announced) {
        const auto before = server->calls(QStringLiteral("Notify")).size();
        notices->announceImport(announced, "Harborline Bank", "Girokonto");
        // undoShown() may still be true from an earlier announcement, so the number of calls must
        // grow as well. Otherwise lastID() could name the earlier notification.
        ASSERT_TRUE(waitFor(
            [&] { return server->calls(QStringLiteral("Notify")).size() > before && notices->undoShown(); }, 30000));
        const int done = finished.count();
        server->press(lastID(), "undo");
        // Compares counts instead of using the spy's own wait, which would miss a signal emitted
        // before the wait began.
        ASSERT_TRUE(waitFor([&] { return finished.count() > done; }, 30000));
    };
    // One of the three lines goes before the press, so Undo finds 3 - 1 = 2 to remove and reports
    // 1 as already gone.
    ASSERT_EQ(store->bankLines().deleteBankImports({ids[0]}), 1);
    pressUndo(ids);
    EXPECT_EQ(lines(), 0);
    EXPECT_TRUE(shows("Undone", "Removed 2 transactions. 1 was already gone."));
    // The first Undo has already removed this line. Waiting for its "Undone" notice beforehand
    // matters: that was call 2, so the new announcement is call 3 and lastID() names it.
    pressUndo({ids[1]});
    EXPECT_TRUE(shows("Nothing to undo", "The transaction was already removed."));
    for (const auto& [title, body] : shown())
        EXPECT_NE(body, QStringLiteral("Removed 1 transaction.")) << title.toStdString();
}

// Only the announcement has a category, the one its Undo is registered under; a plain notice
// and a fetch notice name none rather than one made of their request.
TEST_F(TriggersNoticesTest, OnlyTheAnnouncementNamesACategory) {
    notices->notify("Paused: Harborline Bank", "3 automatic fetches in a row failed.");
    notices->plainNotice("Undone", "Removed 3 transactions.");
    // Both notices must have arrived before the loop below, which would pass without checking
    // anything if the list were empty.
    ASSERT_TRUE(shows("Undone", "Removed 3 transactions."));
    ASSERT_TRUE(shows("Paused: Harborline Bank", "3 automatic fetches in a row failed."));
    for (const QVariantList& args : server->calls(QStringLiteral("Notify"))) {
        const QVariantMap hints = qdbus_cast<QVariantMap>(args.at(6).value<QDBusArgument>());
        EXPECT_FALSE(hints.contains("category"))
            << args.at(3).toString().toStdString() << ": " << hints.value("category").toString().toStdString();
    }
}

TEST_F(TriggersNoticesTest, UndoWhileLockedWaitsForTheLibraryToOpen) {
    const std::vector<std::int64_t> ids = importLines();
    notices->announceImport(ids, "Harborline Bank", "Girokonto");
    ASSERT_TRUE(waitFor([&] { return !shown().empty() && notices->undoShown(); }, 30000));
    const uint id = lastID();
    locked = true;
    server->press(id, "undo");
    ASSERT_TRUE(shows("Unlock Quorrel to undo", "The 3 transactions will be removed when you unlock."));
    // The press is kept as the announced ids in their order, while the rows themselves stay in the
    // library.
    EXPECT_EQ(undo->queued, ids);
    EXPECT_EQ(lines(), 3);

    locked = false;
    // The spy must exist before resume(), or a quick undo could finish unrecorded.
    QSignalSpy finished(undo.get(), &TriggersUndo::finished);
    // The watcher was built with the undo object, and its resume() also works off what was queued
    // there. The test does not call undo itself.
    watcher->resume();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(undo->queued.empty());
    EXPECT_EQ(lines(), 0);
    EXPECT_TRUE(shows("Undone", "Removed 3 transactions."));

    undo->undo({}); // nothing to undo: nothing happens
    EXPECT_FALSE(finished.wait(300));
}

TEST_F(TriggersNoticesTest, WithRemindersOffNoticesGoToTheBellAndNowhereWhileLocked) {
    reminders = false;
    const std::vector<std::int64_t> ids = importLines();
    notices->announceImport({ids[0]}, "Harborline Bank", "Visa");
    notices->notify("Paused: Harborline Bank",
                    "3 automatic fetches in a row failed. Run it yourself in Fetch Statements to start again.");
    notices->announceImport({}, "Harborline Bank", "Visa"); // no lines: nothing
    // Three calls were made but two rows are expected, since an announcement without lines leaves
    // none.
    ASSERT_TRUE(waitFor([&] { return bell().size() == 2; }, 30000));
    const auto rows = bell();
    EXPECT_EQ(rows[1].title, "Added 1 transaction to Visa");
    // A bell row has no Undo button, so the text sends the reader to the account instead. Rows
    // come newest first, which puts the announcement at index 1.
    EXPECT_EQ(rows[1].body, "From Harborline Bank, fetched by itself. Review it in Visa.");
    EXPECT_EQ(rows[1].kind, BellNotification::Kind::importFinished);
    ASSERT_TRUE(rows[1].source.has_value());
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // source begins with "triggers.".
    EXPECT_EQ(rows[1].source->rfind("triggers.", 0), 0u);
    EXPECT_NE(rows[0].source, rows[1].source);
    EXPECT_EQ(rows[0].title, "Paused: Harborline Bank");

    locked = true;
    notices->notify("Saved: statement.pdf", "From Harborline Bank, read and saved in your library.");
    // Nothing signals that a notice was dropped, so the test gives a row time to appear. A late
    // row from the empty announcement would also show up here as a third.
    QTest::qWait(300);
    EXPECT_EQ(bell().size(), 2u);
    EXPECT_TRUE(shown().empty());
}

TEST_F(TriggersNoticesTest, TheWatchTellsOfEachDownloadOnceItsDocumentIsRead) {
    auto& documents = store->documents();
    ASSERT_TRUE(documents.addDocument(checksum("saved"), "Kontoauszug März.pdf", 1000, "queued", "browser", {}));
    ASSERT_TRUE(documents.addDocument(checksum("failed"), "scan.pdf", 1000, "queued", "browser", {}));
    ASSERT_TRUE(documents.addDocument(checksum("queued"), "later.pdf", 1000, "queued", "browser", {}));
    auto& watch = TriggersWatch::shared();
    watch.pending[checksum("saved")] = {"Kontoauszug März.pdf", "Sparkasse Köln", now - 10};
    watch.pending[checksum("failed")] = {"scan.pdf", "Sparkasse Köln", now - 10};
    watch.pending[checksum("queued")] = {"later.pdf", "Sparkasse Köln", now - 7200}; // still read after an hour
    // This entry and the next have no document row. One is a second past the hour and is given up,
    // the other is a minute old and is kept waiting.
    watch.pending[checksum("gone")] = {"gone.pdf", "Sparkasse Köln", now - 3601};
    watch.pending[checksum("young")] = {"young.pdf", "Sparkasse Köln", now - 60};
    watch.watch();
    QSignalSpy checks(watcher.get(), &TriggersWatcher::checked);
    ASSERT_TRUE(checks.wait(30000));
    EXPECT_TRUE(shown().empty());                         // nothing read yet
    EXPECT_EQ(watch.pending.count(checksum("gone")), 0u); // dropped without a word
    // Five entries went in and one was dropped. The queued one stays despite its two hours,
    // because its document exists.
    EXPECT_EQ(watch.pending.size(), 4u);

    // Changes the rows directly, in place of the reader that would process the files, so that the
    // next check finds one success and one failure.
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE documents SET status = 'saved' WHERE sha256 = ?1", {checksum("saved")});
        c.execute("UPDATE documents SET status = 'failed' WHERE sha256 = ?1", {checksum("failed")});
    });
    ASSERT_TRUE(shows("Saved: Kontoauszug März.pdf", "From Sparkasse Köln, read and saved in your library."));
    ASSERT_TRUE(shows("Couldn't read scan.pdf", "From Sparkasse Köln. The Import page has the reason."));
    ASSERT_TRUE(waitFor([&] { return watch.pending.size() == 2; }, 30000));
    // Two notices for five downloads: the dropped, the queued and the young one have caused none.
    EXPECT_EQ(shown().size(), 2u);
    EXPECT_TRUE(watch.watching);

    // Once nothing is left, the loop ends.
    watch.pending.erase(checksum("young"));
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE documents SET status = 'saved' WHERE sha256 = ?1", {checksum("queued")});
    });
    ASSERT_TRUE(waitFor([&] { return !watch.watching; }, 30000));
    EXPECT_TRUE(shows("Saved: later.pdf", "From Sparkasse Köln, read and saved in your library."));
}

// The restart is played by emptying the pending map. The watcher must rebuild it from the download
// steps of the stored run and the documents still queued.
TEST_F(TriggersNoticesTest, DownloadsStillReadAreWatchedAgainAfterARestart) {
    const auto site = store->triggers().addTriggerSite(TriggerSite::Source::manual, "Sparkasse Köln", "",
                                                       "https://sparkasse.example", std::nullopt, 1.0);
    const auto run = store->triggers().startTriggerRun(site, "Sparkasse Köln");
    for (const char* name : {"one.pdf", "two.pdf"}) {
        ASSERT_TRUE(store->documents().addDocument(checksum(name), name, 1000, "queued", "browser", {}));
        // The checksum ties the step to its document, and the run gives the site named in the
        // later notice.
        store->triggers().addTriggerStep(
            {now - 30, TriggerStep::Kind::download, name, "Sent to the library", checksum(name), std::nullopt}, run);
    }
    // What the application knew before it quit is gone.
    TriggersWatch::shared().pending.clear();
    watcher->resume();
    ASSERT_TRUE(waitFor([] { return TriggersWatch::shared().pending.size() == 2; }, 30000));
    EXPECT_EQ(TriggersWatch::shared().pending.at(checksum("two.pdf")).site, "Sparkasse Köln");
    // There is no WHERE clause, so both documents turn to saved at once and each must get its own
    // notice.
    store->database().withConnection(
        [](const SQLConnection& c) { c.execute("UPDATE documents SET status = 'saved'"); });
    EXPECT_TRUE(shows("Saved: one.pdf", "From Sparkasse Köln, read and saved in your library."));
    EXPECT_TRUE(shows("Saved: two.pdf", "From Sparkasse Köln, read and saved in your library."));
}

} // namespace
} // namespace qor::test
