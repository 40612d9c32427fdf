// The vault session model against real library folders and a real keyring: first run, wrong
// password, recovery reset, locking by command and idle time, veiling during an import, the
// password change racing a restore, backup and restore into a fresh folder, a cancel, a lock and
// quitting part of the way through a backup or a restore, a restore of a hostile backup, stored
// copies missing or damaged, a phone paired after each way in, and erasing. The custody events are
// read back from the database after each flow.

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/UserMessage.h"
#include "guitesting/VaultSessionFixture.h"
#include "phone/PhoneAccessModel.h"

#include <QorInference/AIMode.h>
#include <QorInference/UserDefaults.h>

#include <opening/Library.h>
#include <phoneaccess/PhoneAccess.h>
#include <database/SealedFile.h>
#include <testing/ArchiveTestSupport.h>

#include <vault/ChainHead.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <tests/support/KeyringDaemon.h>
#include <database/LibraryDatabase.h>
#include <database/SQLConnection.h>
#include <vault/PasswordKey.h>
#include <vault/VaultCrypto.h>
#include <vault/VaultFile.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>

namespace qor::test {
namespace {

using Clock = std::chrono::steady_clock;

// The loop over a lock and a quit expects this same sentence from both stops, since the model
// words them alike.
const QString restoreStopped = QStringLiteral(
    "The restore stopped because the library was locked. Nothing was changed; enter the password or recovery key "
    "again to restore.");

// Adds what these tests share beyond the fixture: a row count, an unlock that may be repeated, and
// a folder listing that finds leftovers by prefix.
class VaultSessionModelTest : public VaultSessionFixture {
protected:
    // Needs an open library, because model.library() is dereferenced without a check. A count that
    // doesn't come back as an integer gives -1, which no real count can equal, so the comparison
    // in the test fails instead of passing by chance.
    std::int64_t documentCount(VaultSessionModel& model) {
        return model.library()->database().withConnection([](const SQLConnection& c) {
            return c.query("SELECT count(*) FROM documents")[0][0].intValue().value_or(-1);
        });
    }
    // Does nothing when the library is already open, so loops can call it after a stop whether or
    // not that stop locked. It uses the fixture's first password and therefore fits only tests
    // that haven't changed it. The ASSERT leaves this helper alone; the calling test runs on after
    // a failure.
    void unlockAgain(VaultSessionModel& model) {
        if (model.state() == State::unlocked) return;
        model.unlock(password);
        settle(model);
        ASSERT_EQ(model.state(), State::unlocked) << model.message().toStdString();
    }
    // Names in the folder beginning with prefix.
    static std::vector<std::string> namesIn(const fs::path& folder, const std::string& prefix) {
        // The error_code forms of the iterator don't throw: a folder that is missing or can't be
        // read gives an empty list. Callers that expect no leftovers therefore also pass when the
        // folder was never made.
        std::vector<std::string> found;
        std::error_code error;
        // rfind with position 0 can match only at the start of the name, so it tests for a prefix:
        // "." finds hidden files, and a name that merely contains the prefix further on isn't
        // taken.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().rfind(prefix, 0) == 0) found.push_back(it->path().filename());
        return found;
    }
};

// File dialogs open in a folder that exists, so none takes a missing folder's name as the file
// name, and a recovery key is offered the home folder.
TEST(VaultSessionDialogs, StartInAFolderThatExists) {
    QTemporaryDir home;
    // On Unix Qt takes the home folder from HOME and looks for a moved Documents folder in the
    // user's configuration folder. Both variables point into the temporary folder, so the
    // machine's own set-up can't change the expected paths.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    using Choice = VaultSessionModel::PathChoice;
    const QString documents = home.filePath(QStringLiteral("Documents"));
    const QString name = QStringLiteral("Quorrel Recovery Key.txt");
    struct Case {
        bool documentsExist;
        Choice choice;
        QString start;
    };
    // The order matters: the cases without Documents come first, because once the loop has made
    // the folder nothing removes it. Opening expects a bare folder, saving expects the folder with
    // the offered name added, for example Documents, a slash and the name.
    const std::vector<Case> cases{
        {false, Choice::openBackup, home.path()},
        {false, Choice::saveBackup, home.filePath(name)},
        {false, Choice::saveRecoveryKey, home.filePath(name)},
        {true, Choice::openBackup, documents},
        {true, Choice::saveBackup, documents + u'/' + name},
        {true, Choice::saveRecoveryKey, home.filePath(name)},
    };
    for (const Case& test : cases) {
        // mkpath also succeeds when the folder is there already, so the second and third case of
        // this kind may repeat it.
        if (test.documentsExist) QDir(home.path()).mkpath(QStringLiteral("Documents"));
        EXPECT_EQ(VaultSessionModel::dialogStart(test.choice, name), test.start) << test.start.toStdString();
    }
    qputenv("HOME", oldHome);
    // A null array means that the variable wasn't set at all, which differs from set but empty.
    // Putting back an empty value instead of unsetting it would leave later tests in the same
    // process with another environment.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

// Walks one library through set-up, lock, refused password, unlock and lock, then checks the whole
// history, so an event too many is noticed as well as one too few.
TEST_F(VaultSessionModelTest, FirstRunSetsUpAndAWrongPasswordChangesNothing) {
    EXPECT_EQ(session->state(), State::setUp);
    EXPECT_FALSE(session->existingLibrary());
    setUpLibrary(*session);
    ASSERT_TRUE(session->library());
    lockAndWait(*session);
    EXPECT_EQ(session->state(), State::locked);
    EXPECT_FALSE(session->library());

    // The vault file's text is taken before the wrong password and compared in full afterwards, so
    // even a rewrite that kept the file usable would show up.
    const std::string before = vaultText();
    session->unlock(QStringLiteral("not the password at all"));
    settle(*session);
    EXPECT_EQ(session->message(), QStringLiteral("That password isn't right."));
    EXPECT_EQ(session->state(), State::locked);
    EXPECT_EQ(vaultText(), before);

    session->unlock(password);
    settle(*session);
    EXPECT_EQ(session->state(), State::unlocked);
    EXPECT_TRUE(session->message().isEmpty());
    lockAndWait(*session);
    // The history is read after the last lock. Four events are expected for created, locked,
    // unlocked and locked; the refused password must not have added one between the first lock and
    // the unlock.
    const auto history = events(root);
    ASSERT_EQ(history.size(), 4u);
    EXPECT_TRUE(holds(history[0], "vault_created", R"("existing_library":"false")"));
    EXPECT_TRUE(holds(history[1], "locked", R"("reason":"command")"));
    EXPECT_TRUE(holds(history[2], "unlocked", R"("method":"password")"));
    EXPECT_TRUE(holds(history[3], "locked", R"("reason":"command")"));
}

// After a reset the library is open at once, without a separate unlock. Locking it and opening it
// with the new password then proves that the password was really stored and not merely accepted
// for this session.
TEST_F(VaultSessionModelTest, TheRecoveryKeyResetsThePassword) {
    setUpLibrary(*session);
    lockAndWait(*session);
    session->recover(QStringLiteral("0000-0000-0000-0000-0000-0000-0000-0000"), newPassword);
    settle(*session);
    EXPECT_EQ(session->message(), QStringLiteral("That recovery key isn't right."));
    // Typed loosely: lower case, spaces for hyphens.
    session->recover(QString::fromStdString(code.text()).toLower().replace(QLatin1Char('-'), QLatin1Char(' ')),
                     newPassword);
    settle(*session);
    EXPECT_EQ(session->state(), State::unlocked) << session->message().toStdString();
    lockAndWait(*session);
    session->unlock(newPassword);
    settle(*session);
    EXPECT_EQ(session->state(), State::unlocked);
    // Places 0 and 1 are the set-up and the first lock. The refused key records nothing, so the
    // reset stands at 2, followed at 3 by the unlock it led to, which names the recovery key as
    // its method.
    const auto history = events(root);
    EXPECT_TRUE(holds(history[2], "password_reset"));
    EXPECT_TRUE(holds(history[3], "unlocked", R"("method":"recovery_key")"));
}

// Key settings out of range are refused with their text before anything is derived; a slow
// derivation just inside the range is left at once by a cancel or a lock, and its late key opens
// nothing.
TEST_F(VaultSessionModelTest, KeySettingsAreCheckedAndASlowDerivationIsLeftAtOnce) {
    setUpLibrary(*session);
    lockAndWait(*session);
    VaultFile vault = *VaultFile::read(root);
    // The recovery code gives the root key without going through the password, so the password's
    // part of the vault can be rebuilt with any cost while the library stays the same.
    const SymmetricKey rootKey = vault.open(code);
    // Gives the vault another derivation cost that the password still fits: the salt stays, the
    // password key is derived again with the new settings, and the unchanged root key is wrapped
    // with it. The vault's id is part of the wrap's context, so it has to be the id of this very
    // vault. One call costs a full derivation itself.
    const auto rewrap = [&](std::uint64_t passes, std::int64_t memory) {
        vault.kdf = {vault.kdf.salt, passes, memory};
        const SymmetricKey key = PasswordKey::derive(password.toStdString(), vault.kdf);
        vault.passwordWrap = *VaultCrypto::wrap(rootKey, key, "quorrel.vault.password." + vault.id);
        vault.write(root);
    };
    // Just the number changes here and the wrap stays as it was. That is enough, because the
    // settings are refused before a key is derived from them. The sentence must quote the value as
    // it stands in the file.
    vault.kdf.opsLimit = 4294967295;
    vault.write(root);
    session->unlock(password);
    settle(*session);
    EXPECT_TRUE(session->message().startsWith(
        QStringLiteral("The vault file asks for password settings out of range (4294967295 passes over 256 MiB;")))
        << session->message().toStdString();
    EXPECT_EQ(session->state(), State::locked);

    // The largest number of passes still accepted keeps the derivation running long enough to be
    // stopped. That these settings are valid is shown further down, where the same vault opens
    // once nobody interrupts.
    rewrap(PasswordKey::maximumOpsLimit, PasswordKey::moderateMemLimit);
    for (const bool byLock : {false, true}) {
        session->unlock(password);
        // Makes sure the stop below really meets a running derivation. If unlock had finished or
        // failed already, the loop would prove nothing about leaving early.
        ASSERT_TRUE(session->derivingKey());
        if (byLock)
            session->lock(QStringLiteral("screen_lock"));
        else
            session->cancelUnlock();
        // working() has to fall within ten seconds though the derivation itself isn't interrupted:
        // the session stops waiting for it and goes back to locked.
        ASSERT_TRUE(waitFor([&] { return !session->working(); }, 10000));
        EXPECT_FALSE(session->derivingKey());
        EXPECT_EQ(session->state(), State::locked);
    }
    session->unlock(password);
    settle(*session);
    EXPECT_EQ(session->state(), State::unlocked) << session->message().toStdString();
    lockAndWait(*session);
    const auto history = events(root);
    // Three unlocks were started and one was let through. A second "unlocked" event would mean
    // that the key of an abandoned derivation had opened the library after all.
    EXPECT_EQ(
        std::count_if(history.begin(), history.end(), [](const auto& event) { return event.first == "unlocked"; }), 1);
}

// A cancelled unlock's derivation runs on; the model may go first (the window closed), and the
// derivation, which starts only after that here, still reads the vault of a live session.
TEST_F(VaultSessionModelTest, ACancelledUnlockMayOutliveItsModel) {
    setUpLibrary(*session);
    lockAndWait(*session);
    // Every thread of the pool busy, so that the derivation waits behind them.
    std::promise<void> release;
    // A shared future can be copied into every blocking task, so the single set_value below frees
    // all of them together.
    const std::shared_future<void> released = release.get_future().share();
    QObject owner;
    // Must be at least the number of threads in the pool. With fewer blockers a free thread would
    // take the derivation at once, and it would no longer start after the model is gone.
    constexpr int poolAtMost = 8;
    for (int i = 0; i < poolAtMost; ++i)
        AppTasks::shared().compute(
            &owner, [released] { released.wait(); }, [](const Outcome<Done>&) {});
    // The order is the point of the test: the derivation is queued behind the blockers, cancelled,
    // its model destroyed, and only then are the threads let go, so it first runs when no model
    // exists.
    session->unlock(password);
    session->cancelUnlock();
    session.reset();
    release.set_value();
    // This marker task is queued after the cancelled unlock. Its answer shows that the pool has
    // got past the blockers and takes work again before a new model opens the same folder.
    bool after = false;
    AppTasks::shared().compute(
        &owner, [] {}, [&](const Outcome<Done>&) { after = true; });
    ASSERT_TRUE(waitFor([&] { return after; }, 30000));

    session = std::make_unique<VaultSessionModel>(root);
    unlockAgain(*session);
}
// Covers two ways in which content could outlast a lock: text the session itself put on the
// clipboard, and a library task that a page still asks for afterwards.
TEST_F(VaultSessionModelTest, AfterALockNoPageReadsTheLibraryAndTheClipboardHoldsNothingOfIt) {
    setUpLibrary(*session);
    session->copyConcealed(QString::fromStdString(code.text()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(code.text()));
    lockAndWait(*session);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    QObject owner;
    QString failure;
    // The task is asked for after the lock, so it must come back as a failure without reading. The
    // two words are the test's own: "read" for a success, "locked" for a failed outcome. The
    // string is empty until the answer arrives, which is what the wait watches.
    AppTasks::shared().library(
        &owner, [](ImportStore& store) { return store.documents().counts().queued; },
        [&](const Outcome<std::int64_t>& outcome) {
            failure = outcome.ok() ? QStringLiteral("read") : QStringLiteral("locked");
        });
    ASSERT_TRUE(waitFor([&] { return !failure.isEmpty(); }));
    EXPECT_EQ(failure, QStringLiteral("locked"));
}

// Work of the application's own (a notebook's studio job) veils an idle library as an import does;
// once it has ended the next check locks.
TEST_F(VaultSessionModelTest, IdleTimeVeilsWhileTheApplicationsOwnWorkRuns) {
    setUpLibrary(*session);
    bool working = true;
    // Both hooks replace the real sources, and checkIdle is called by hand, so the test decides
    // when time has passed and when work has ended. Thirty minutes are given as 30 × 60 = 1800
    // seconds.
    session->otherWork = [&] { return working; };
    session->idleSeconds = [] { return 30.0 * 60; };
    session->checkIdle();
    ASSERT_TRUE(waitFor([&] { return session->state() == State::veiled; }));
    EXPECT_TRUE(session->library());
    working = false;
    session->checkIdle();
    ASSERT_TRUE(waitFor([&] { return session->state() == State::locked && !session->working(); }, 10000));
}

// Follows the idle check on both sides of its limit, through an import that delays the lock, and
// with the setting switched off and on again.
TEST_F(VaultSessionModelTest, IdleTimeLocksOrVeilsWhileAnImportReads) {
    setUpLibrary(*session);
    // At 29 minutes, 1740 seconds, the library must stay open; at 30 minutes, 1800 seconds, the
    // same check acts. The hook reads this variable by reference, so a new value counts from the
    // next checkIdle.
    double idle = 29 * 60;
    session->idleSeconds = [&] { return idle; };
    session->checkIdle();
    // A lock would finish later than the call that asked for it, so a little time passes before
    // the state is taken as unchanged.
    QTest::qWait(200);
    EXPECT_EQ(session->state(), State::unlocked);

    // No import runs here. A row with the status "reading" is enough for the session to count one
    // as under way, and setting it to "saved" below ends it.
    ASSERT_TRUE(session->library()->documents().addDocument(std::string(64, 'a'), "Rechnung März.pdf", 10, "reading",
                                                            "test", {}));
    idle = 30 * 60;
    session->checkIdle();
    ASSERT_TRUE(waitFor([&] { return session->state() == State::veiled; }));
    EXPECT_TRUE(session->library());
    // The import goes on behind the veil; once it has ended the next step locks.
    session->library()->database().withConnection(
        [](const SQLConnection& c) { c.execute("UPDATE documents SET status = 'saved'"); });
    session->checkIdle();
    ASSERT_TRUE(waitFor([&] { return session->state() == State::locked && !session->working(); }, 10000));

    // Zero minutes turns the idle lock off: even a billion seconds leave the library open. With 5
    // set again, the same idle time locks at the next check, so the setting is read at each check
    // and not just at unlock.
    AppSettings::shared().setValue(QStringLiteral("autoLockMinutes"), 0);
    session->unlock(password);
    settle(*session);
    idle = 1e9;
    session->checkIdle();
    QTest::qWait(200);
    EXPECT_EQ(session->state(), State::unlocked);
    AppSettings::shared().setValue(QStringLiteral("autoLockMinutes"), 5);
    session->checkIdle();
    ASSERT_TRUE(waitFor([&] { return session->state() == State::locked && !session->working(); }, 10000));
    // Picks out the locks so that other events don't shift the places. The lock that waited behind
    // the veil is recorded as "import_finished", the direct one as "idle".
    std::vector<std::pair<std::string, std::string>> locks;
    for (const auto& event : events(root))
        if (event.first == "locked") locks.push_back(event);
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_TRUE(holds(locks[0], "locked", R"("reason":"import_finished")"));
    EXPECT_TRUE(holds(locks[1], "locked", R"("reason":"idle")"));
}

// The new password's file is derived from the vault as it was; a restore that replaced the vault
// meanwhile must not get its file overwritten by the old library's.
TEST_F(VaultSessionModelTest, APasswordChangeNeverOverwritesAVaultReplacedMeanwhile) {
    setUpLibrary(*session);
    VaultFile replaced = *VaultFile::read(root);
    // Only the id differs from the vault that is there, which is enough to make it another
    // library's file.
    replaced.id = "00000000-0000-4000-8000-000000000001";
    QString result = QStringLiteral("pending");
    session->changePassword(password, newPassword, [&](QString text) { result = text; });
    // Written straight after changePassword has returned and before the event loop runs again, so
    // the vault is replaced while the change is still waiting to be finished.
    replaced.write(root);
    ASSERT_TRUE(waitFor([&] { return result != QStringLiteral("pending"); }, 30000));
    EXPECT_EQ(result, QStringLiteral("The library changed while the password was being changed. Nothing was saved; "
                                     "try again."));
    // The message alone wouldn't prove that the file was spared, so the id is read back from the
    // folder: it must still be the one of the replacement.
    EXPECT_EQ(VaultFile::read(root)->id, replaced.id);
}

// The answer is a sentence on failure and empty on success. That is why the waits start from the
// word "pending": an empty start couldn't be told from a change that went through.
TEST_F(VaultSessionModelTest, APasswordChangeKeepsTheRecoveryKeyAndIsRecorded) {
    setUpLibrary(*session);
    QString result = QStringLiteral("pending");
    session->changePassword(QStringLiteral("wrong wrong wrong"), newPassword, [&](QString text) { result = text; });
    ASSERT_TRUE(waitFor([&] { return result != QStringLiteral("pending"); }, 30000));
    EXPECT_EQ(result, QStringLiteral("That password isn't right."));
    result = QStringLiteral("pending");
    session->changePassword(password, newPassword, [&](QString text) { result = text; });
    ASSERT_TRUE(waitFor([&] { return result != QStringLiteral("pending"); }, 30000));
    EXPECT_TRUE(result.isEmpty()) << result.toStdString();
    EXPECT_EQ(session->state(), State::unlocked);
    lockAndWait(*session);
    // The change stands directly after the set-up, at place 1, so the attempt with the wrong
    // password before it left no event.
    EXPECT_TRUE(holds(events(root)[1], "password_changed"));
    // open throws when what it is given doesn't fit. Both the old recovery key and the new
    // password must therefore open the same file after the change.
    EXPECT_NO_THROW(VaultFile::read(root)->open(code));
    EXPECT_NO_THROW(VaultFile::read(root)->open(newPassword.toStdString()));
}

// A mode switch closes the library, stores the mode and opens it again with the key it was opened
// with, also right after its set-up; a locked library can't be switched that way.
TEST_F(VaultSessionModelTest, AModeSwitchReopensTheLibraryWithTheNewModeStored) {
    setUpLibrary(*session);
    // Runs one switch to its end and returns the failure text with the number of times the storing
    // step was called. It also waits for working() to fall, so the next step doesn't begin while
    // the library is still being reopened.
    const auto switchTo = [&](const char* mode) {
        // The outer optional tells whether an answer came, the inner one whether it was a failure.
        // An answer without text is a success; no answer at all becomes the text "no answer" and
        // fails the comparison.
        std::optional<std::optional<QString>> result;
        int stored = 0;
        session->switchMode(
            QString::fromLatin1(mode), [&] { ++stored; },
            [&](std::optional<QString> failure) { result = std::move(failure); });
        EXPECT_TRUE(waitFor([&] { return result.has_value() && !session->working(); }, 60000));
        return std::pair{result.value_or(QStringLiteral("no answer")), stored};
    };
    EXPECT_EQ(switchTo("fast"), std::pair(std::optional<QString>(), 1)) << "a library just set up reopens too";
    EXPECT_EQ(session->state(), State::unlocked);
    EXPECT_EQ(UserDefaults::standard()->string(AIModes::storageKey), "fast");
    lockAndWait(*session);

    // A declined switch gives no failure text either. What sets it apart from a success is the
    // count: 0 calls of the storing step instead of 1.
    EXPECT_EQ(switchTo("precise"), std::pair(std::optional<QString>(), 0)) << "declined while locked";
    unlockAgain(*session);
    EXPECT_EQ(switchTo("precise"), std::pair(std::optional<QString>(), 1));
    EXPECT_EQ(session->state(), State::unlocked);
    EXPECT_EQ(UserDefaults::standard()->string(AIModes::storageKey), "precise");
    EXPECT_GE(documentCount(*session), 0) << "the library is open again";
    lockAndWait(*session);
    const auto history = events(root);
    EXPECT_TRUE(std::ranges::any_of(history, [](const auto& event) { return holds(event, "locked", "ai_mode"); }));
    // The defaults outlive this test, so the mode stored here is cleared again and doesn't reach
    // the tests that follow.
    UserDefaults::standard()->setValue(AIModes::storageKey, nullptr);
}

// A veiled library stays open: the password or the recovery key lifts the veil, and only the
// history learns of it.
TEST_F(VaultSessionModelTest, AVeiledLibraryUnveilsWithThePasswordOrTheRecoveryKey) {
    setUpLibrary(*session);
    // Kept to compare identity later. An equal pointer after the veil is lifted means that the
    // library was never closed and opened anew, which an unlocked state alone wouldn't show.
    const auto library = session->library();
    session->screenLocked();
    ASSERT_EQ(session->state(), State::veiled);
    session->unlock(QStringLiteral("not the password at all"));
    settle(*session);
    EXPECT_EQ(session->state(), State::veiled);
    session->unlock(password);
    settle(*session);
    EXPECT_EQ(session->state(), State::unlocked);
    EXPECT_EQ(session->library(), library);

    session->screenLocked();
    ASSERT_EQ(session->state(), State::veiled);
    session->recover(QString::fromStdString(code.text()), newPassword);
    settle(*session);
    EXPECT_EQ(session->state(), State::unlocked) << session->message().toStdString();
    EXPECT_EQ(session->library(), library);
    lockAndWait(*session);
    const auto history = events(root);
    // Five events: set-up, unlocked by password, password reset, unlocked by recovery key, and the
    // final lock. Neither the two veils nor the refused password appear, and the reset is carried
    // out although the library was open all along.
    ASSERT_EQ(history.size(), 5u);
    EXPECT_TRUE(holds(history[1], "unlocked", R"("method":"password")"));
    EXPECT_TRUE(holds(history[2], "password_reset"));
    EXPECT_TRUE(holds(history[3], "unlocked", R"("method":"recovery_key")"));
    EXPECT_NO_THROW(VaultFile::read(root)->open(newPassword.toStdString()));
}

// An older copy put back is reported on unlock; accepting it reads the history again off the GUI
// thread and records the acceptance.
TEST_F(VaultSessionModelTest, AnOlderCopyIsReportedAndItsHistoryCanBeAccepted) {
    setUpLibrary(*session);
    lockAndWait(*session);
    // Copied while the library is locked, so no connection is writing to the database. Without its
    // newer companion files the copy is a complete but earlier state.
    const fs::path older = root.parent_path() / "older.db";
    fs::copy_file(root / "library.db", older);
    session->unlock(password);
    settle(*session);
    ASSERT_TRUE(
        session->library()->documents().addDocument(std::string(64, 'c'), "Mietvertrag.pdf", 10, "saved", "test", {}));
    lockAndWait(*session);
    fs::copy_file(older, root / "library.db", fs::copy_options::overwrite_existing);
    // The companion files belong to the newer database. Left beside the older one, SQLite could
    // take pages from that log and bring back the newer state, and the library would no longer
    // look older.
    fs::remove(root / "library.db-wal");
    fs::remove(root / "library.db-shm");

    session->unlock(password);
    settle(*session);
    // An older copy doesn't keep the library shut: it opens, and the finding is told through
    // custodyProblem until the history is accepted.
    ASSERT_EQ(session->state(), State::unlocked);
    EXPECT_TRUE(session->custodyProblem().startsWith(QStringLiteral("The library is older than its last recorded")))
        << session->custodyProblem().toStdString();
    session->acceptChangedHistory();
    settle(*session);
    EXPECT_TRUE(session->custodyProblem().isEmpty()) << session->notice().toStdString();
    lockAndWait(*session);
    const auto history = events(root);
    ASSERT_GE(history.size(), 2u);
    // The last event is the lock just made, so the acceptance is looked for one place before it.
    EXPECT_TRUE(holds(history[history.size() - 2], "custody_accepted", R"("expected_sequence":")"));
}

// Takes one library from backup to restore to erasure, with a second model on another folder, so
// both histories can be compared at the end.
TEST_F(VaultSessionModelTest, ABackupRestoresIntoAFreshFolderAndErasingLeavesNothing) {
    setUpLibrary(*session);
    ASSERT_TRUE(
        session->library()->documents().addDocument(std::string(64, 'b'), "Kontoauszug.pdf", 10, "saved", "test", {}));
    const QString backup = dir.filePath(QStringLiteral("Quorrel Library.aar"));
    session->writeBackup(backup);
    settle(*session);
    EXPECT_EQ(session->noticeTitle(), QStringLiteral("Backup Saved"));
    lockAndWait(*session);

    // Neither this folder nor its parent exists yet. The restore has to make both, and a refused
    // password must leave nothing behind at this path.
    const fs::path fresh = fs::path(dir.path().toStdString()) / "Other" / "Library";
    VaultSessionModel other(fresh);
    EXPECT_EQ(other.state(), State::setUp);
    other.setRestoreArchive(backup);
    other.restore(QStringLiteral("not it"));
    settle(other);
    EXPECT_EQ(other.message(), QStringLiteral("That password isn't right."));
    EXPECT_FALSE(fs::exists(fresh));
    // The same entry takes a password or a recovery key. Here the recovery key is given, and the
    // history below must name it as the method of the unlock.
    other.restore(QString::fromStdString(code.text()));
    settle(other);
    ASSERT_EQ(other.state(), State::unlocked) << other.message().toStdString();
    EXPECT_TRUE(other.restoreArchive().isEmpty());
    // The one document never had a stored copy, so the restore names it.
    EXPECT_EQ(other.notice(), QStringLiteral("Library restored. It opens with the password and recovery key it had "
                                             "when it was backed up. The backup's stored copy of “Kontoauszug.pdf” is "
                                             "damaged or missing, so that document won't open."));
    EXPECT_EQ(other.library()->rows().libraryRows().size(), 1u);
    lockAndWait(other);
    const auto history = events(fresh);
    const auto original = events(root);
    ASSERT_GE(history.size(), original.size());
    // The backup holds the history up to its own writing; "backed_up" and the lock came after.
    for (std::size_t i = 0; i + 2 < original.size(); ++i) EXPECT_EQ(history[i], original[i]);
    // Seen from the end, the restored library's history closes with restored, unlocked and locked,
    // so the restore itself is the third from last.
    const auto restored = history[history.size() - 3];
    EXPECT_TRUE(holds(restored, "restored", R"("archive_sequence":")"));
    EXPECT_TRUE(holds(history[history.size() - 2], "unlocked", R"("method":"recovery_key")"));

    other.eraseEverything();
    settle(other);
    EXPECT_EQ(other.state(), State::setUp);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(other.notice().isEmpty() || other.notice().startsWith(QStringLiteral("Library restored")));
}

// Each stop ends the backup within a block and writes nothing at the destination, where an
// earlier backup stays as it was; what the library accepted meanwhile stays, and it opens clean.
TEST_F(VaultSessionModelTest, ACancelALockOrQuittingEndsABackupPartOfTheWayAndLosesNothing) {
    setUpLibrary(*session);
    // Enough documents that writing the backup takes a while and each stop can land part of the
    // way through.
    addDocuments(*session, root, 24);
    const fs::path backup = fs::path(dir.path().toStdString()) / "Backups" / "Quorrel Library.aar";
    fs::create_directories(backup.parent_path());
    // Plain text and not an archive, so a backup that replaced it or wrote into it would be
    // noticed in the comparison after each stop.
    std::ofstream(backup) << "the earlier backup";
    const fs::path staging = Library::temporaryFolder(root);
    enum class Stop { cancel, lock, quit };
    int accepted = 0;
    for (const Stop stop : {Stop::cancel, Stop::lock, Stop::quit}) {
        SCOPED_TRACE(static_cast<int>(stop));
        unlockAgain(*session);
        // Clears the notice left by the stop before, so an empty title after a cancel or a quit
        // shows that this round itself said nothing.
        session->dismissNotice();
        session->writeBackup(QString::fromStdString(backup.string()));
        ASSERT_TRUE(session->backingUp());
        bool added = false;
        QObject owner;
        AppTasks::shared().library(
            &owner,
            [n = accepted](ImportStore& store) {
                return store.documents().addDocument(std::string(64, char('a' + n)), "Taken in meanwhile.pdf", 10,
                                                     "saved", "test", {});
            },
            [&](const Outcome<bool>& outcome) { added = outcome.ok() && outcome.value(); });
        // Both conditions have to hold before the stop: the library took in a document while the
        // backup ran, and the archive has begun to appear near its destination. Stopping sooner
        // wouldn't test a half-written file.
        ASSERT_TRUE(spinUntil([&] { return added && archiveBeingWritten(backup); }));
        ++accepted;
        const auto stoppedAt = Clock::now();
        // Only the lock reports back through a callback. For the other two stops this starts out
        // true, so the wait depends on the backup alone.
        bool closed = stop != Stop::lock;
        if (stop == Stop::cancel) session->cancelBackup();
        if (stop == Stop::lock) session->lock(QStringLiteral("command"), [&] { closed = true; });
        if (stop == Stop::quit) session->stopForQuit();
        ASSERT_TRUE(spinUntil([&] { return !session->backingUp() && closed; }, 10000));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stoppedAt);
        std::printf("backup stopped by %s in %lld ms\n",
                    stop == Stop::cancel ? "cancel"
                    : stop == Stop::lock ? "lock"
                                         : "quit",
                    static_cast<long long>(took.count()));
        std::ifstream earlier(backup);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "the earlier backup");
        // Looks for hidden names beside the destination and for staged archives in the library's
        // temporary folder, the two places where a stopped backup could leave a partial file.
        EXPECT_TRUE(namesIn(backup.parent_path(), ".").empty());
        EXPECT_TRUE(namesIn(staging, Library::archivePrefix).empty());
        // Cancelling and preparing to quit end the backup but leave the library open; the lock
        // alone closes it, and it alone explains the missing backup in a notice.
        EXPECT_EQ(session->state(), stop == Stop::lock ? State::locked : State::unlocked);
        EXPECT_EQ(session->noticeTitle(), stop == Stop::lock ? QStringLiteral("Backup Failed") : QString());
        if (stop == Stop::lock) {
            EXPECT_EQ(session->notice(), QStringLiteral("The library was locked before the backup was finished, so "
                                                        "no backup was saved. Back up again once it's unlocked."));
        }
    }
    unlockAgain(*session);
    EXPECT_TRUE(session->custodyProblem().isEmpty()) << session->custodyProblem().toStdString();
    // 24 documents from the start and one from each of the three rounds make 27, so nothing
    // accepted during a stopped backup was lost.
    EXPECT_EQ(documentCount(*session), 24 + accepted);
    const auto history = events(root);
    EXPECT_EQ(std::count_if(history.begin(), history.end(), [](const auto& e) { return e.first == "backed_up"; }), 0);
}

// A stop while the backup is staged ends it before anything of the library changes; a lock once
// the restored library is being put in place closes it as soon as it has opened.
TEST_F(VaultSessionModelTest, ALockOrQuittingStopsARestoreAndTheLibraryHereStaysAsItWas) {
    setUpLibrary(*session);
    addDocuments(*session, root, 24);
    const QString backup = dir.filePath(QStringLiteral("Quorrel Library.aar"));
    session->writeBackup(backup);
    settle(*session);
    ASSERT_EQ(session->noticeTitle(), QStringLiteral("Backup Saved")) << session->notice().toStdString();
    // Added after the backup, so the two states can be told apart by counting: 25 documents mean
    // the library here, 24 the restored one.
    addDocuments(*session, root, 1, 100);
    const fs::path parent = root.parent_path();
    enum class Stop { lock, quit };
    for (const Stop stop : {Stop::lock, Stop::quit}) {
        SCOPED_TRACE(static_cast<int>(stop));
        unlockAgain(*session);
        session->setRestoreArchive(backup);
        session->restore(QString::fromStdString(code.text()));
        ASSERT_TRUE(session->working());
        // Waits for the restore's own folder to appear next to the library. From then on the
        // backup is being unpacked there, while the library itself hasn't been touched.
        ASSERT_TRUE(spinUntil([&] { return !namesIn(parent, Library::restorePrefix).empty(); }));
        const auto stoppedAt = Clock::now();
        bool closed = stop != Stop::lock;
        if (stop == Stop::lock) session->lock(QStringLiteral("command"), [&] { closed = true; });
        if (stop == Stop::quit) session->stopForQuit();
        ASSERT_TRUE(spinUntil([&] { return !session->working() && closed; }, 10000));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stoppedAt);
        std::printf("restore stopped by %s in %lld ms\n", stop == Stop::lock ? "lock" : "quit",
                    static_cast<long long>(took.count()));
        EXPECT_EQ(session->message(), restoreStopped);
        // The chosen backup is kept after a stop, so the password or recovery key is all that a
        // new attempt needs. The last restore of this test relies on it and doesn't choose the
        // file again.
        EXPECT_EQ(session->restoreArchive(), backup);
        EXPECT_EQ(session->state(), stop == Stop::lock ? State::locked : State::unlocked);
        // The half-filled folder may be removed a little after the session has stopped working, so
        // this waits. No folder with the set-aside prefix may exist at all, as that would mean the
        // exchange of the libraries had begun.
        ASSERT_TRUE(waitFor([&] { return namesIn(parent, Library::restorePrefix).empty(); }, 10000));
        EXPECT_TRUE(namesIn(parent, Library::setAsidePrefix(root)).empty());
    }
    unlockAgain(*session);
    EXPECT_TRUE(session->custodyProblem().isEmpty()) << session->custodyProblem().toStdString();
    EXPECT_EQ(documentCount(*session), 25);

    // The restore's own lock comes first; one asked for while the backup is put in place follows.
    bool locking = false;
    // Locked while still working marks the moment when the restore has closed the library to
    // exchange it. The flag keeps the handler to one lock, since that lock changes the model and
    // calls the handler again. The call is queued so that it runs after the current change has
    // been dealt with, not inside it.
    const auto connection = QObject::connect(session.get(), &VaultSessionModel::changed, session.get(), [&] {
        if (locking || session->state() != State::locked || !session->working()) return;
        locking = true;
        QMetaObject::invokeMethod(
            session.get(), [&] { session->lock(QStringLiteral("command")); }, Qt::QueuedConnection);
    });
    session->restore(QString::fromStdString(code.text()));
    ASSERT_TRUE(waitFor([&] { return !session->working() && session->state() == State::locked; }, 60000))
        << int(session->state()) << session->working() << session->message().toStdString() << " / "
        << session->notice().toStdString();
    QObject::disconnect(connection);
    EXPECT_TRUE(locking);
    EXPECT_TRUE(session->restoreArchive().isEmpty());
    EXPECT_TRUE(session->notice().startsWith(QStringLiteral("Library restored."))) << session->notice().toStdString();
    const auto history = events(root);
    // The lock asked for in between didn't undo the restore: the history ends with restored,
    // unlocked and then locked by command, in that order.
    ASSERT_GE(history.size(), 3u);
    EXPECT_TRUE(holds(history[history.size() - 3], "restored"));
    EXPECT_TRUE(holds(history[history.size() - 2], "unlocked", R"("method":"recovery_key")"));
    EXPECT_TRUE(holds(history.back(), "locked", R"("reason":"command")"));
    unlockAgain(*session);
    EXPECT_EQ(documentCount(*session), 24);
}

// A backup with entries no library holds (a file under a symbolic link to a folder, a 10 GiB
// sparse file, files outside Files, a file in Files that isn't sealed) restores without them,
// says how many it left out, and the next backup carries none of them.
TEST_F(VaultSessionModelTest, ARestoreTakesOnlyWhatALibraryHoldsAndSaysHowManyEntriesItLeftOut) {
    setUpLibrary(*session);
    addDocuments(*session, root, 2);
    const fs::path backup = fs::path(dir.path().toStdString()) / "Quorrel Library.aar";
    session->writeBackup(QString::fromStdString(backup.string()));
    settle(*session);
    ASSERT_EQ(session->noticeTitle(), QStringLiteral("Backup Saved"));
    lockAndWait(*session);
    // As long as a sealed file with five bytes of content, so the entry under the link can't be
    // left out merely for being too short.
    const std::string sealedSized(SealedFile::nonceSize + SealedFile::tagSize + 5, 's');
    const fs::path hostile = fs::path(dir.path().toStdString()) / "Hostile.aar";
    // Adds six entries to the real backup's own, which gives the number that the notice must
    // state. The sparse one claims 10 × 2^30 bytes, or 10 GiB, without taking that room in the
    // archive.
    writeArchive(hostile,
                 {{"Files/link", AE_IFLNK, "", "/tmp"},
                  {"Files/link/" + std::string(64, 'b') + ".sealed", AE_IFREG, sealedSized},
                  sparseEntry("Files/" + std::string(64, 'c') + ".sealed", std::int64_t{10} << 30),
                  {"Notes/Steuer 2024.txt", AE_IFREG, "outside Files"},
                  {"autostart.desktop", AE_IFREG, "[Desktop Entry]"},
                  {"Files/Kontoauszug.pdf", AE_IFREG, "%PDF-1.4 not sealed"}},
                 backup);

    const fs::path fresh = fs::path(dir.path().toStdString()) / "Other" / "Library";
    VaultSessionModel other(fresh);
    other.setRestoreArchive(QString::fromStdString(hostile.string()));
    other.restore(password);
    settle(other);
    ASSERT_EQ(other.state(), State::unlocked) << other.message().toStdString();
    EXPECT_EQ(other.notice(), QStringLiteral("Library restored. It opens with the password and recovery key it had "
                                             "when it was backed up. 6 entries of the backup were left out: a "
                                             "library holds only its vault file, its database and its sealed "
                                             "documents."));
    std::vector<std::string> restored;
    for (const auto& entry : fs::recursive_directory_iterator(fresh)) {
        const std::string name = entry.path().lexically_relative(fresh).string();
        // The library is open, so SQLite may keep companion files beside the database. They aren't
        // part of what was restored and are skipped.
        if (name.rfind("library.db-", 0) != 0) restored.push_back(name);
    }
    std::sort(restored.begin(), restored.end());
    std::vector<std::string> held{"Files", "library.db", "vault.json"};
    // The expected files come from the untouched backup. The length check drops the folder's own
    // entry, "Files/", which is exactly six characters long; the folder is already listed as
    // "Files".
    for (const auto& [name, stored] : archiveEntries(backup))
        if (name.rfind("Files/", 0) == 0 && name.size() > 6) held.push_back(name);
    std::sort(held.begin(), held.end());
    EXPECT_EQ(restored, held);

    const fs::path later = fs::path(dir.path().toStdString()) / "Later.aar";
    other.writeBackup(QString::fromStdString(later.string()));
    settle(other);
    ASSERT_EQ(other.noticeTitle(), QStringLiteral("Backup Saved")) << other.notice().toStdString();
    std::vector<std::string> carried;
    for (const auto& [name, stored] : archiveEntries(later)) carried.push_back(name);
    // An archive names the folder with a slash at its end, a walk through the file system without
    // one. The name is exchanged and the list sorted again, so the same expectation serves the new
    // backup.
    held.erase(std::find(held.begin(), held.end(), "Files"));
    held.push_back("Files/");
    std::sort(held.begin(), held.end());
    EXPECT_EQ(carried, held);
    // Allows 1 MiB over the first backup, far less than the 10 GiB entry would add if its content
    // had been carried along.
    EXPECT_LT(fs::file_size(later), fs::file_size(backup) + (1u << 20));
    lockAndWait(other);
}

// Each says what happened, to which documents, and what to do: a stored copy gone from the
// library, a backup written without it, a restore of a backup whose copies won't open, and key
// settings in the vault file that don't read.
TEST_F(VaultSessionModelTest, MissingAndDamagedFilesAndKeySettingsAreToldInSentencesThatNameTheDocuments) {
    setUpLibrary(*session);
    addDocuments(*session, root, 3);
    // The documents in the order they came, as the sentences name them.
    std::vector<std::string> stems, names;
    session->library()->database().withConnection([&](const SQLConnection& c) {
        for (const auto& row : c.query("SELECT sha256, name FROM documents ORDER BY id")) {
            stems.push_back(row[0].textValue().value_or(""));
            names.push_back(row[1].textValue().value_or(""));
        }
    });
    const QString gone = QString::fromStdString(names[0]), damaged = QString::fromStdString(names[1]);
    const fs::path backup = fs::path(dir.path().toStdString()) / "Quorrel Library.aar";
    const fs::path fresh = fs::path(dir.path().toStdString()) / "Other" / "Library";
    // Declared outside the table because two steps share it: the third restores into it, and the
    // fourth locks and closes it.
    std::unique_ptr<VaultSessionModel> other;

    // The steps depend on each other and must run in this order: the first removes a stored copy,
    // the second backs up without it, the third damages another copy and restores a backup that
    // lacks one and holds one broken.
    const std::vector<std::tuple<const char*, std::function<QString()>, QString>> cases{
        {"a missing stored copy",
         [&] {
             fs::remove(root / Library::filesName / (stems[0] + ".sealed"));
             try {
                 session->library()->fileData(stems[0]);
             } catch (...) {
                 return userMessage(std::current_exception());
             }
             // Reached only if the missing copy was read without an error; the empty text then
             // fails the comparison.
             return QString();
         },
         QStringLiteral("The stored copy of this document is missing from the library's Files folder, so it can't be "
                        "opened. A backup made before it went missing still holds it.")},
        {"a backup without it",
         [&] {
             session->writeBackup(QString::fromStdString(backup.string()));
             settle(*session);
             return session->noticeTitle() + QStringLiteral(": ") + session->notice();
         },
         QStringLiteral("Backup Saved: It opens with this library's password or recovery key. It doesn't hold “%1”, "
                        "whose stored copy is missing from the library.")
             .arg(gone)},
        {"a restore of a backup whose copies won't open",
         [&] {
             // One changed byte is enough for the sealed copy no longer to open. The backup is
             // still written, and the damage is told on restore, together with the copy that is
             // gone.
             flipByte(root / Library::filesName / (stems[1] + ".sealed"), 40);
             session->writeBackup(QString::fromStdString(backup.string()));
             settle(*session);
             lockAndWait(*session);
             other = std::make_unique<VaultSessionModel>(fresh);
             other->setRestoreArchive(QString::fromStdString(backup.string()));
             other->restore(password);
             settle(*other);
             // Message and notice are joined, so an error text next to the expected notice would
             // fail the comparison too.
             return other->message() + other->notice();
         },
         QStringLiteral("Library restored. It opens with the password and recovery key it had when it was backed up. "
                        "The backup's stored copies of 2 documents are damaged or missing, so they won't open: “%1” "
                        "and “%2”.")
             .arg(gone, damaged)},
        {"key settings that don't read",
         [&] {
             lockAndWait(*other);
             other.reset();
             std::string text = vaultText();
             // Turns the number into a text with the same digit. The 13 characters replaced are
             // the quoted name (10), the colon, the space and the 3. If the file were spaced
             // differently, find would fail and replace would throw.
             text.replace(text.find("\"opsLimit\": 3"), 13, "\"opsLimit\": \"3\"");
             std::ofstream(root / VaultFile::fileName) << text;
             // A new model reads the changed vault file from the start, so nothing the earlier
             // session knew about it can take part.
             session = std::make_unique<VaultSessionModel>(root);
             session->unlock(password);
             settle(*session);
             return session->message();
         },
         QStringLiteral("The vault file can't be read: its password settings are damaged. Restore the library from "
                        "a backup to open it.")},
    };
    for (const auto& [what, told, expected] : cases) EXPECT_EQ(told(), expected) << what;
}

// Pairing a phone takes the root key of the open library: the library is open alike right after
// it is set up, after an unlock and after a reset with the recovery key.
TEST_F(VaultSessionModelTest, APhonePairsRightAfterSetUpAfterAnUnlockAndAfterARecoveryReset) {
    // Phones kept from an earlier run are removed before the test and its own afterwards, so
    // neither can affect the other.
    PhoneStore::erase();
    // Made before the library is set up and used for all three ways in, so it has to find the
    // session's current root key each time and can't rely on one taken at the start.
    PhoneAccess access(vaultPhoneLibrary(*session), PhoneAccess::Timing{});
    access.hostName = [] { return std::string("Ana's desk"); };
    access.findTailscale = [] { return std::nullopt; };
    access.start(0);
    ASSERT_TRUE(waitFor([&] { return access.snapshot().listening; }, 30000)) << access.snapshot().problem.value_or("");
    // Each way continues from the one before: the set-up needs the empty folder, and the other two
    // first lock the library that their predecessor left open. The reset comes last because it
    // changes the password that the unlock uses.
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"set up", [&] { setUpLibrary(*session); }},
        {"unlocked",
         [&] {
             lockAndWait(*session);
             session->unlock(password);
             settle(*session);
         }},
        {"reset with the recovery key",
         [&] {
             lockAndWait(*session);
             session->recover(QString::fromStdString(code.text()), newPassword);
             settle(*session);
         }},
    };
    int phones = 0;
    for (const auto& [way, enter] : ways) {
        SCOPED_TRACE(way);
        enter();
        ASSERT_EQ(session->state(), State::unlocked) << session->message().toStdString();
        // The recovery code opens the vault file independently of the session, which gives the key
        // to compare with after each way in, including the one that changed the password.
        EXPECT_TRUE(session->rootKey() == VaultFile::read(root)->open(code))
            << "the open library's root key isn't at hand";
        access.showCode();
        const auto invite = access.snapshot().invite;
        ASSERT_TRUE(invite);
        // pair returns only once the request has been answered, so it runs on a thread of its own
        // while this one waits for the request and answers it. Each round uses another name,
        // phone-1 to phone-3, so no pairing builds on an earlier one. The invite is used by
        // reference and lives until the reply has been fetched.
        auto reply = std::async(std::launch::async, [&, pin = "phone-" + std::to_string(++phones)] {
            return access.pair(Bytes(invite->token.begin(), invite->token.end()), "Ana's phone", pin);
        });
        ASSERT_TRUE(waitFor([&] { return access.snapshot().request.has_value(); }, 30000))
            << "the pairing was answered without asking";
        access.answer(true);
        const LinkReply answered = reply.get();
        EXPECT_TRUE(std::holds_alternative<LinkReply::Paired>(answered.value));
    }
    access.stop();
    PhoneStore::erase();
}

} // namespace
} // namespace qor::test
