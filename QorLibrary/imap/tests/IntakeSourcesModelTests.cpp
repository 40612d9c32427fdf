// Checking a library's mailboxes against dovecot, with a real library store and a real keyring.
// The batch outcome here is first a stand-in that counts, stores the resume point and reads on
// while the server has more; then the mail intake's own one, which files the e-mails.

#include "ImapTestServers.h"
#include "MailFilingFixture.h"
#include "imap/IntakeIMAPError.h"
#include "imap/IntakeSourcesModel.h"

#include <base/PlainError.h>
#include "store/records/MailStore.h"
#include "store/records/NotificationStore.h"
#include "testing/StorageTestSupport.h"
#include "vault/MailPassword.h"

#include <tests/support/KeyringDaemon.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

namespace qor {
namespace {

namespace fs = std::filesystem;
using testing::DovecotServer;

// The certificate authority, dovecot and the keyring daemon are shared by the whole suite, while
// the store and the model are new for each test. The model reports back through takeBatch and the
// failure callback. A check can run on another thread than the test's, so both write their records
// under lock_.
class IntakeSourcesModelTest : public test::LibraryFolder {
protected:
    static void SetUpTestSuite() {
        // The server is built from the authority, so the authority is made first here and deleted
        // last in TearDownTestSuite.
        ca_ = new testing::TestCA;
        server_ = new DovecotServer(*ca_);
        daemon_.start();
    }
    static void TearDownTestSuite() {
        daemon_.remove();
        delete server_;
        delete ca_;
    }

    void SetUp() override {
        LibraryFolder::SetUp();
        store_ = openStore();
        IntakeSourcesModel::Providers providers{
            *store_,
            [this] { return open_.load(); },
            [this](IntakeSourcesModel& model, const IntakeIMAPFetched& fetched, const MailSource& source, const auto&) {
                return takeBatch(model, fetched, source);
            },
            [this](IntakeSourcesModel&, const MailSource& source, const std::string& error) {
                std::lock_guard lock(lock_);
                failures_.push_back(std::to_string(source.id) + ": " + error);
            },
            {}};
        model_ = std::make_unique<IntakeSourcesModel>(providers);
    }
    void TearDown() override {
        // The model works on the store, so it goes first. The keyring daemon outlives the test, so
        // its passwords are cleared by hand; otherwise a later test could find one left under the
        // same mailbox id.
        model_.reset();
        store_.reset();
        MailPassword::removeAll();
        LibraryFolder::TearDown();
    }

    // What the batch outcome does with a fully saved batch, without the filing.
    bool takeBatch(IntakeSourcesModel& model, const IntakeIMAPFetched& fetched, const MailSource& source) {
        // The hook runs before anything is recorded and without lock_ held. It may therefore
        // block, call the model or throw, and a throw leaves this batch's UIDs and resume point
        // unwritten.
        if (duringBatch_) duringBatch_(fetched);
        {
            std::lock_guard lock(lock_);
            for (const auto& message : fetched.messages) uids_.push_back(message.uid);
            // Read before addTaken, so the note counts the earlier batches only: "Checking…" for
            // the first batch, 50 emails for the second.
            notes_.push_back(model.progressNote(source.id));
        }
        model.addTaken(source.id, std::ssize(fetched.messages));
        const std::int64_t through =
            resumeAt_ ? resumeAt_(fetched) : fetched.lastUID(std::ssize(fetched.messages), true);
        // The check reads on from this stored UID, so it must be written before returning.
        store_->mail().recordMailSync(source.id, fetched.uidValidity, through);
        return fetched.more;
    }

    // Replaces the whole inbox with messages 1 to number. The tests count on the emptied maildir
    // numbering its UIDs from 1 again.
    static void fillInbox(int number) {
        fs::remove_all(server_->maildir());
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(server_->maildir() / sub);
        for (int i = 1; i <= number; ++i) server_->deliver(DovecotServer::message(i, 64));
        server_->own();
    }

    // Goes through the model, so the password lands in the keyring as well. Returns the last
    // mailbox listed, which a test with two mailboxes relies on. It throws where a fatal assertion
    // can't be used, because those need a function returning void.
    MailSource added(const std::string& password = DovecotServer::password) {
        model_->add({"127.0.0.1", server_->tlsPort(), "anna", password, "INBOX"}, std::nullopt);
        const IntakeSourcesModel::LoadState loaded = model_->sources();
        const auto* sources = std::get_if<std::vector<MailSource>>(&loaded);
        if (!sources || sources->empty()) throw std::runtime_error("the mailbox was not added");
        return sources->back();
    }

    // Reads the mailbox afresh from the store. A MailSource is a copy, so one held since before a
    // check still has the old lastUID, and the next check has to be given this one. ADD_FAILURE
    // doesn't leave the function, hence the empty mailbox returned after it.
    MailSource stored(std::int64_t id) {
        for (const MailSource& source : store_->mail().mailSources())
            if (source.id == id) return source;
        ADD_FAILURE() << "no mailbox " << id;
        return {};
    }

    static inline testing::TestCA* ca_ = nullptr;
    static inline DovecotServer* server_ = nullptr;
    static inline testing::KeyringDaemon daemon_;

    std::unique_ptr<ImportStore> store_;
    // Declared after store_, so it is also destroyed before it if TearDown didn't get that far.
    std::unique_ptr<IntakeSourcesModel> model_;
    // Atomic because the model asks for it on whichever thread the check runs.
    std::atomic<bool> open_{true};
    std::function<void(const IntakeIMAPFetched&)> duringBatch_;
    // Where a batch leaves the mailbox, when not at its end.
    std::function<std::int64_t(const IntakeIMAPFetched&)> resumeAt_;
    // Guards the three lists below while a check runs. Tests read them without it once the check
    // has returned.
    std::mutex lock_;
    std::vector<std::int64_t> uids_;
    std::vector<std::string> notes_;
    std::vector<std::string> failures_;
};

// Batches hold 50 e-mails, so the first check takes 20 of them and stops at UID 1000. Its last
// note is written with 950 taken, before the final 50 are added.
TEST_F(IntakeSourcesModelTest, ReadsAThousandEmailsACheckAndTheRestNextTime) {
    fillInbox(1050);
    const MailSource source = added();
    model_->check(source, {});
    EXPECT_EQ(uids_.size(), 1000u);
    EXPECT_EQ(uids_.back(), 1000);
    EXPECT_EQ(notes_.front(), "Checking…");
    EXPECT_EQ(notes_[1], "Checking… 50 emails so far");
    EXPECT_EQ(notes_.back(), "Checking… 950 emails so far");
    const MailSource afterFirst = stored(source.id);
    EXPECT_EQ(afterFirst.lastUID, 1000);
    ASSERT_TRUE(afterFirst.uidValidity);
    // Ending a check clears its running state: the count is gone, and the progress note falls back
    // to the one without a number.
    EXPECT_TRUE(model_->checking().empty());
    EXPECT_EQ(model_->taken(source.id), std::nullopt);
    EXPECT_EQ(model_->progressNote(source.id), "Checking…");

    // Passing afterFirst rather than source is what makes this check start above UID 1000.
    model_->check(afterFirst, {});
    EXPECT_EQ(uids_.size(), 1050u);
    EXPECT_EQ(uids_.back(), 1050);
    EXPECT_EQ(stored(source.id).lastUID, 1050);
    // The streamed front() is evaluated only when the expectation fails, so an empty list is never
    // asked for its first element.
    EXPECT_TRUE(failures_.empty()) << failures_.front();
}

// The next batch is fetched while one is filed. A filing that leaves the mailbox short of its
// batch's end (an e-mail passed over partway) has the check read on from there, not from the batch
// fetched meanwhile.
TEST_F(IntakeSourcesModelTest, ReadsOnFromWhereTheFilingLeftTheMailbox) {
    fillInbox(120);
    const MailSource source = added();
    std::vector<std::int64_t> afters;
    duringBatch_ = [&](const IntakeIMAPFetched& fetched) { afters.push_back(fetched.after); };
    // Only the first batch, UIDs 1 to 50, is left short, at 20. Later ones end at their last UID
    // as usual.
    resumeAt_ = [](const IntakeIMAPFetched& fetched) {
        return fetched.after == 0 ? 20 : fetched.lastUID(std::ssize(fetched.messages), true);
    };
    model_->check(source, {});
    // After 20 come UIDs 21 to 70, then 71 to 120. A batch fetched ahead from after 50 would show
    // up here as a 50. The three batches of 50 make 150 UIDs, with 21 to 50 seen twice, and index
    // 50 is the first of the second batch.
    EXPECT_EQ(afters, (std::vector<std::int64_t>{0, 20, 70}));
    ASSERT_EQ(uids_.size(), 150u);
    EXPECT_EQ(uids_[50], 21);
    EXPECT_EQ(uids_.back(), 120);
    EXPECT_EQ(stored(source.id).lastUID, 120);
    EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_F(IntakeSourcesModelTest, ReadsFromTheStartAfterANewUIDValidity) {
    fillInbox(3);
    server_->renumberInbox(7000);
    const MailSource source = added();
    // Leaves a resume point at UID 2 under a different UIDVALIDITY than the server's 7000. If it
    // were still honoured, only message 3 would be read.
    store_->mail().recordMailSync(source.id, 6000, 2);
    // The mailbox is read again because source was copied before the resume point was recorded.
    model_->check(stored(source.id), {});
    EXPECT_EQ(uids_, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(stored(source.id).uidValidity, 7000);
    // The same UIDVALIDITY again: nothing above the stored UID.
    model_->check(stored(source.id), {});
    EXPECT_EQ(uids_.size(), 3u);
}

TEST_F(IntakeSourcesModelTest, DoesNothingWhileTheLibraryIsLockedOrTheMailboxIsBeingChecked) {
    fillInbox(60);
    const MailSource source = added();
    open_ = false;
    model_->check(source, {});
    EXPECT_TRUE(uids_.empty());
    // Compares the whole record, so a refused check must not touch any stored field either.
    EXPECT_EQ(stored(source.id), source);
    EXPECT_TRUE(model_->notes().empty());
    open_ = true;

    // The first latch tells the test that the check is inside its batch; the second holds it there
    // until the competing call has returned.
    std::latch inBatch(1), secondDone(1);
    duringBatch_ = [&](const IntakeIMAPFetched&) {
        // The 60 e-mails arrive in two batches. uids_ is empty only in the first, and returning
        // early in the second keeps inBatch from being counted below zero, which a latch doesn't
        // allow.
        if (!uids_.empty()) return;
        inBatch.count_down();
        secondDone.wait();
    };
    // The async policy forces a thread of its own. A deferred call would not start before get(),
    // and inBatch.wait() would hang.
    auto first = std::async(std::launch::async, [&] { model_->check(source, {}); });
    inBatch.wait();
    EXPECT_EQ(model_->checking(), std::set<std::int64_t>{source.id});
    model_->check(source, {}); // returns at once
    secondDone.count_down();
    first.get();
    // 60 rather than 120 shows that the second call took nothing.
    EXPECT_EQ(uids_.size(), 60u);
}

TEST_F(IntakeSourcesModelTest, AStopKeepsWhatEarlierBatchesTook) {
    fillInbox(170);
    const MailSource source = added();
    // A stop between batches ends the check quietly.
    duringBatch_ = [&](const IntakeIMAPFetched& fetched) {
        // The batch after UID 50 holds 51 to 100. The hook only asks for the stop and returns, so
        // that batch is still recorded and 100 is stored, while 101 onwards is not taken.
        if (fetched.after == 50) model_->stop(source.id);
    };
    model_->check(source, {});
    EXPECT_EQ(stored(source.id).lastUID, 100);
    EXPECT_TRUE(model_->notes().empty());
    // A stop that the batch's intake notices fails it with a cancellation.
    duringBatch_ = [&](const IntakeIMAPFetched& fetched) {
        // This check resumes after 100, so 101 to 150 are recorded first. The throw then comes
        // before recordMailSync for the batch after 150, which leaves 150 stored.
        if (fetched.after != 150) return;
        model_->stop(source.id);
        throw IntakeIMAPCancelled();
    };
    model_->check(stored(source.id), {});
    EXPECT_EQ(model_->notes().at(source.id), "Stopped; the rest waits for the next check");
    EXPECT_EQ(stored(source.id).lastUID, 150);
    // Neither kind of stop reaches the failure callback.
    EXPECT_TRUE(failures_.empty());
    EXPECT_TRUE(model_->checking().empty());
}

TEST_F(IntakeSourcesModelTest, RecordsFailedChecks) {
    fillInbox(1);
    const MailSource wrong = added("not the password");
    model_->check(wrong, {});
    MailSource missing = added();
    // Takes away only the keyring entry; the mailbox stays in the store, so the check fails while
    // looking up its password.
    MailPassword::remove(missing.id, missing.username, missing.host);
    model_->check(missing, {});
    const std::vector<std::string> expected = {
        std::to_string(wrong.id) +
            ": Couldn't sign in. Check the username and password, and use an app password if your provider asks for "
            "one. The server said: Authentication failed.",
        std::to_string(missing.id) +
            ": This mailbox's password isn't saved on this computer. Choose Edit and enter it again."};
    // Each failure is reported once, in the order of the checks, with the mailbox's id in front.
    EXPECT_EQ(failures_, expected);
    EXPECT_TRUE(uids_.empty());
}

TEST_F(IntakeSourcesModelTest, AddsAndDeletesMailboxesWithTheirSecrets) {
    const MailSource source = added();
    EXPECT_EQ(MailPassword::read(source.id, "anna", "127.0.0.1"), DovecotServer::password);
    model_->setNote(source.id, "Took 3 emails");
    model_->remove(source);
    EXPECT_TRUE(store_->mail().mailSources().empty());
    EXPECT_TRUE(model_->notes().empty());
    EXPECT_THROW(MailPassword::read(source.id, "anna", "127.0.0.1"), VaultKeyError);

    // With the keyring refusing the password, add has to fail without leaving a mailbox in the
    // store. The daemon is shared by the suite, so it is set back right afterwards.
    ASSERT_TRUE(daemon_.refuseNewItems(true));
    EXPECT_THROW(model_->add({"127.0.0.1", 993, "anna", "pw", "INBOX"}, "2024-01-01"), VaultKeyError);
    ASSERT_TRUE(daemon_.refuseNewItems(false));
    EXPECT_TRUE(store_->mail().mailSources().empty());
}

// The same checks filing what they fetch: the intake log over the library with a printer
// stand-in, and the mail batch outcome deciding how far a mailbox counts as read.
class CheckFiling : public IntakeSourcesModelTest {
protected:
    void SetUp() override {
        IntakeSourcesModelTest::SetUp();
        // The base model works on the store about to be replaced, so it goes first.
        model_.reset();
        store_ = openStore({}, {}, Library::documentHooks());
        IntakeLog::Providers providers;
        providers.library = [this]() -> std::optional<LanedStore> { return LanedStore(*store_); };
        // Plain-text e-mails with nothing to file: each is filed as its own printed page.
        providers.keepsAll = [] { return true; };
        // The key is captured by value, so each call returns a copy of the lambda's own.
        providers.custodyKey = [key = wipedKeyCopy(test::filesKey(9))] { return key; };
        providers.printPDF = [this](const std::string& html) {
            // failingText is read at each print, so a test can set or clear it after SetUp. Empty
            // means no page fails.
            if (!failingText.empty() && html.find(failingText) != std::string::npos)
                throw PlainError("The email took too long to print.");
            // The running number gives each page different text, even when two e-mails have HTML
            // of the same length.
            return test::pdfSaying("printed " + std::to_string(html.size()) + " " + std::to_string(++prints_));
        };
        providers.libraryFolder = folder / "Library";
        log_ = std::make_unique<IntakeLog>(std::move(providers));
        model_ = std::make_unique<IntakeSourcesModel>(
            IntakeSourcesModel::filing(LanedStore(*store_), *log_, [] { return true; }));
    }
    void TearDown() override {
        // The model files through the log, and the log uses the store, so they are taken down in
        // that order before the base class drops the store.
        model_.reset();
        log_.reset();
        IntakeSourcesModelTest::TearDown();
    }

    fs::path staging() const { return stagingRoots(folder / "Library")[0]; }
    std::int64_t count(const std::string& sql) { return test::scalar(store_->database(), sql); }
    // Joins the payloads of the mail_origin events, one to a line, for searching as text. A
    // payload without a text value counts as empty.
    std::string custodyPayloads() {
        std::string all;
        for (const SQLRow& row : store_->database().withConnection([](const SQLConnection& c) {
                 return c.query("SELECT payload FROM custody_events WHERE type = 'mail_origin'", {});
             }))
            all += row[0].textValue().value_or("") + "\n";
        return all;
    }

    std::unique_ptr<IntakeLog> log_;
    std::string failingText;
    int prints_ = 0;
};

// However a check fails, nothing it did not file counts as read: the next check fetches it again
// and every e-mail ends up as exactly one document.
TEST_F(CheckFiling, AFailureMidBatchIsFetchedAgainByTheNextCheck) {
    struct Case {
        const char* name;
        std::string failingText; // the printer fails for this e-mail's page
        bool importFails;        // the caller's import of the sealed files fails
        std::int64_t lastUID;    // stored after the failed check
        std::int64_t documents;  // in the library after it
        std::optional<std::string> note;
        std::size_t failures; // "Couldn't check" notices
        std::string nextNote;
    };
    // In the first case messages 1 and 2 are filed and the third stops the batch, so UID 2 is
    // stored and three e-mails remain. In the second all five are documents already, yet the UID
    // stays 0, so the next check fetches all five again and must not file them twice.
    const Case cases[] = {
        {"printing fails at the third", "message 3,", false, 2, 2,
         "2 new emails; stopped at one that couldn't be saved, tried again next check", 0, "3 new emails"},
        {"the import fails", "", true, 0, 5, std::nullopt, 1, "5 new emails"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own empty library. The test framework calls SetUp before the body
        // and TearDown after it, so this extra pair keeps the calls balanced.
        TearDown();
        SetUp();
        fillInbox(5);
        const MailSource source = added();
        failingText = c.failingText;
        int imports = 0;
        const auto importFiles = [&](const IntakeLog::Files& files) {
            ++imports;
            // The files must still be on disk while the caller imports them; the staging folder is
            // expected empty only once the check is over.
            for (const fs::path& file : files) EXPECT_TRUE(fs::exists(file)) << file;
            if (c.importFails) throw PlainError("The library is locked.");
        };
        model_->check(source, importFiles);
        EXPECT_EQ(imports, 1);
        EXPECT_EQ(stored(source.id).lastUID, c.lastUID);
        EXPECT_EQ(count("SELECT count(*) FROM documents"), c.documents);
        const auto notes = model_->notes();
        // A missing note becomes nullopt here, since at() throws for an absent key.
        EXPECT_EQ(notes.contains(source.id) ? std::optional(notes.at(source.id)) : std::nullopt, c.note);
        EXPECT_EQ(store_->bell().notifications(10).size(), c.failures);
        EXPECT_EQ(test::bytesBelow(staging()), 0);

        failingText.clear();
        model_->check(stored(source.id), importFiles);
        EXPECT_EQ(stored(source.id).lastUID, 5);
        EXPECT_EQ(count("SELECT count(*) FROM documents"), 5);
        EXPECT_EQ(count("SELECT count(*) FROM mail_origins WHERE message = 1"), 5);
        // Five distinct ids as well as five rows: neither a repeated nor a skipped e-mail could
        // give both.
        EXPECT_EQ(count("SELECT count(DISTINCT message_id) FROM mail_origins"), 5);
        EXPECT_EQ(model_->notes().at(source.id), c.nextNote);
        EXPECT_EQ(log_->stuck(source.id), std::nullopt);
        EXPECT_EQ(test::bytesBelow(staging()), 0);
        // Provenance names no one in the clear.
        const std::string custody = custodyPayloads();
        // Makes sure there are payloads to search, as the checks below would pass on empty text
        // too.
        EXPECT_EQ(count("SELECT count(*) FROM custody_events WHERE type = 'mail_origin'"), 5);
        for (const char* clear : {"Message 3", "m3@example.com", "sender@example.com", "anna@127.0.0.1"})
            EXPECT_EQ(custody.find(clear), std::string::npos) << clear;
    }
}

} // namespace
} // namespace qor
