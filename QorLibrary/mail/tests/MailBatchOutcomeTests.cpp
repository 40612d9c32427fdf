/*
 * Exercises how a fetched mailbox batch moves the stored read position, what it leaves in the
 * status note and bell, and how it deals with an email that keeps failing. Each test hands
 * takeMailBatch a hand-built batch and then reads back the mailbox row, the log's stuck counter,
 * the notes and the notices. The model is rebuilt for every take, so whatever carries over between
 * checks lives in the store, the log or the fixture's two maps. Batches must be given in the order
 * a server would send them, since the position reached by one is where the next begins.
 */
#include "MailFilingFixture.h"

#include "mail/MailBatchOutcome.h"

#include <store/records/MailStore.h>
#include <store/records/NotificationStore.h>

#include <list>

namespace qor::test {
namespace {

// Adds one mailbox to the library of MailFiling. The base SetUp has to run first, because it
// creates the store that the mailbox is written to.
class MailBatch : public MailFiling {
protected:
    void SetUp() override {
        MailFiling::SetUp();
        sourceID = store->mail().addMailSource("imap.example.com", 993, "me@example.com", "INBOX", std::nullopt);
    }

    // Reads the row again on each call, so an expectation sees what was stored and not a copy from
    // before the batch.
    MailSource source() {
        for (const MailSource& s : store->mail().mailSources())
            if (s.id == sourceID) return s;
        throw std::runtime_error("no mailbox");
    }

    // The callbacks work on the fixture's maps. A mailbox without an entry in taken gives nullopt,
    // which is distinct from a count of 0: only a test that seeds the entry gets notes that add up
    // over several batches.
    MailBatchModel model() {
        return {*log, LanedStore(*store),
                [this](std::int64_t id) -> std::optional<std::int64_t> {
                    const auto found = taken.find(id);
                    if (found == taken.end()) return std::nullopt;
                    return found->second;
                },
                [this](std::int64_t id, std::int64_t count) { taken[id] += count; },
                [this](std::int64_t id, std::optional<std::string> text) {
                    if (text)
                        notes[id] = *text;
                    else
                        notes.erase(id);
                }};
    }

    // The callback only counts the files it is told of. Documents that a test then finds in the
    // library were put there by takeMailBatch itself, not by this callback.
    bool take(const MailFetchedBatch& fetched) {
        MailBatchModel m = model();
        return takeMailBatch(m, fetched, source(), [this](const IntakeLog::Files& files) { imported += files.size(); });
    }

    std::vector<BellNotification> notices() { return store->bell().notifications(50); }

    // The messages' bytes stay with the test, as they stay with the IMAP client.
    std::string_view kept(std::string bytes) { return messages.emplace_back(std::move(bytes)); }

    // The Message-ID is derived from the UID, so building the same bill twice gives the same email
    // again, as a server does when it is asked a second time.
    MailFetchedBatch::Message bill(std::int64_t uid, const std::string& subject, const std::string& body) {
        return {uid, kept(message("From: bills@power.test\r\nSubject: " + subject + "\r\nMessage-ID: <" +
                                      std::to_string(uid) + "@power.test>\r\n",
                                  body))};
    }

    std::int64_t sourceID = 0;
    std::map<std::int64_t, std::int64_t> taken;
    std::map<std::int64_t, std::string> notes;
    std::size_t imported = 0;
    // A list, since the batches hold views into these strings: a growing vector would move its
    // strings, and views of short ones would dangle.
    std::list<std::string> messages;
};

TEST_F(MailBatch, AnEmailThatStopsThreeChecksIsPassedOverAndNamed) {
    failingText = "BROKEN";
    const auto good = bill(10, "March", "Your bill: $5.00");
    const auto broken = bill(11, "April ✓", "BROKEN bill: $7.00");
    const auto later = bill(12, "May", "Your bill: $9.00");

    // UID 10 is saved and the position moves to it; 11 fails in printing and stops the batch, so
    // 12 is not reached although it is in good order. That leaves one imported file and a failure
    // count of 1 for UID 11.
    EXPECT_FALSE(take({77, 0, {good, broken, later}, false, std::nullopt}));
    EXPECT_EQ(source().lastUID, 10);
    EXPECT_EQ(source().uidValidity, 77);
    EXPECT_EQ(log->stuck(sourceID), (IntakeRepeatFailure{11, 1}));
    EXPECT_EQ(notes[sourceID], "1 new email; stopped at one that couldn't be saved, tried again next check");
    EXPECT_EQ(imported, 1u);

    EXPECT_FALSE(take({77, 10, {broken, later}, false, std::nullopt}));
    EXPECT_EQ(source().lastUID, 10);
    EXPECT_EQ(log->stuck(sourceID), (IntakeRepeatFailure{11, 2}));
    EXPECT_EQ(notes[sourceID], "0 new emails; stopped at one that couldn't be saved, tried again next check");

    // The third failure of UID 11 moves the position past it and drops the counter. The email is
    // then named in the mailbox's error and in one notice, whose source ends in the UID validity
    // and the UID, 77:11.
    EXPECT_FALSE(take({77, 10, {broken, later}, false, std::nullopt}));
    EXPECT_EQ(source().lastUID, 11);
    EXPECT_EQ(source().lastError, "Skipped an email that couldn't be saved in 3 checks: April ✓");
    EXPECT_EQ(log->stuck(sourceID), std::nullopt);
    EXPECT_EQ(notes[sourceID], "0 new emails; skipped one that couldn't be saved");
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].title, "Skipped an email");
    EXPECT_EQ(notices()[0].body, "me@example.com: \u201CApril ✓\u201D couldn't be saved. Fetch Dates\u2026 on Email "
                                 "Intake reads it again.");
    EXPECT_EQ(notices()[0].source, "mail-skip:" + std::to_string(sourceID) + ":77:11");

    // The next check takes the e-mail after it; a good batch clears the error.
    EXPECT_FALSE(take({77, 11, {later}, false, std::nullopt}));
    EXPECT_EQ(source().lastUID, 12);
    EXPECT_EQ(source().lastError, std::nullopt);
    // March and May; the skipped April left neither a document nor a staged file.
    EXPECT_EQ(count("SELECT count(*) FROM documents"), 2);
    EXPECT_EQ(filesBelow(staging()), 0);
}

// The counter belongs to one UID: two failures of 1 give {1, 2}, a failure of 2 starts over at {2,
// 1}, and a batch that stops at nothing removes it.
TEST_F(MailBatch, AnotherEmailStoppingRestartsTheCount) {
    failingText = "BROKEN";
    take({5, 0, {bill(1, "One", "BROKEN bill: $1.00")}, false, std::nullopt});
    take({5, 0, {bill(1, "One", "BROKEN bill: $1.00")}, false, std::nullopt});
    EXPECT_EQ(log->stuck(sourceID), (IntakeRepeatFailure{1, 2}));
    take({5, 0, {bill(2, "Two", "BROKEN bill: $2.00")}, false, std::nullopt});
    EXPECT_EQ(log->stuck(sourceID), (IntakeRepeatFailure{2, 1}));
    take({5, 0, {}, false, std::nullopt});
    EXPECT_EQ(log->stuck(sourceID), std::nullopt);
}

TEST_F(MailBatch, AMessageTheServerRefusesThreeTimes) {
    // The position stays at 40 while 41 is refused, so the same batch can stand for each of the
    // three checks.
    const MailFetchedBatch refused{9, 40, {}, true, MailFetchedBatch::Refused{41, "Message is unavailable"}};
    for (int check = 1; check <= 2; ++check) {
        EXPECT_FALSE(take(refused));
        EXPECT_EQ(notes[sourceID], "0 new emails; the server refused the next one, tried again next check");
        EXPECT_EQ(source().lastUID, 40);
    }
    // With the refused email passed over and more mail waiting, the result turns true: the check
    // can go on from 41 at once.
    EXPECT_TRUE(take(refused));
    EXPECT_EQ(source().lastUID, 41);
    EXPECT_EQ(notes[sourceID], "0 new emails; skipped one that couldn't be saved");
    EXPECT_EQ(source().lastError, "Skipped an email that couldn't be saved in 3 checks: email 41, which the server "
                                  "refused: Message is unavailable");
    EXPECT_EQ(notices().at(0).source, "mail-skip:" + std::to_string(sourceID) + ":9:41");
}

TEST_F(MailBatch, BatchesOfOneCheckAddUpAndSayWhatIsLeft) {
    // The seeded 0 makes the two batches count as one check: 50, then 50 + 1 = 51 in the second
    // note.
    taken[sourceID] = 0;
    std::vector<MailFetchedBatch::Message> fifty;
    for (int uid = 1; uid <= 50; ++uid) fifty.push_back(bill(uid, "n" + std::to_string(uid), "Hello"));
    EXPECT_TRUE(take({3, 0, fifty, true, std::nullopt}));
    EXPECT_EQ(notes[sourceID], "50 new emails; more next check");
    EXPECT_FALSE(take({3, 50, {bill(51, "last", "Hello")}, false, std::nullopt}));
    EXPECT_EQ(notes[sourceID], "51 new emails");
    EXPECT_EQ(taken[sourceID], 51);
    EXPECT_EQ(source().lastUID, 51);

    // An empty batch keeps the position and clears a stored error.
    store->mail().recordMailError(sourceID, "earlier failure");
    // Without the entry the count starts afresh, so the note says 0 and not 51.
    taken.clear();
    EXPECT_FALSE(take({3, 51, {}, false, std::nullopt}));
    EXPECT_EQ(notes[sourceID], "0 new emails");
    EXPECT_EQ(source().lastUID, 51);
    EXPECT_EQ(source().lastError, std::nullopt);
    EXPECT_TRUE(source().lastChecked);
}

TEST_F(MailBatch, FilesTheIntakeCantReadEndTheCheckToComeAgain) {
    const MailFetchedBatch fetched{
        3,
        0,
        {{1, kept(message("Subject: Bill\r\n", "Attached.", {{"application/pdf", "bill.pdf", pdfSaying("bill")}}))}},
        false,
        std::nullopt};
    // The library's files folder gone, in its place a file: nothing can be sealed.
    fs::remove_all(folder / Library::filesName);
    std::ofstream(folder / Library::filesName) << "in the way";
    // The error has to reach the caller with the position still at 0; had it moved to 1, the next
    // check would start after this email and its PDF would be lost. ADD_FAILURE catches a take
    // that returns normally.
    try {
        take(fetched);
        ADD_FAILURE() << "no failure";
    } catch (const PlainError& error) {
        EXPECT_EQ(error.errorDescription,
                  "Couldn't save 1 PDF to the library. These emails come again with the next check.");
    }
    EXPECT_EQ(source().lastUID, 0);
    EXPECT_EQ(filesBelow(staging()), 0);
}

TEST_F(MailBatch, AFailedCheckIsStoredWithOneNoticeADay) {
    // An old note is put in place first, so that its removal can be seen. The check below uses
    // contains, because operator[] would itself insert an empty note.
    notes[sourceID] = "3 new emails";
    MailBatchModel m = model();
    recordMailFailure(m, source(), "The mail server isn't answering.");
    recordMailFailure(m, source(), "The mail server isn't answering.");
    EXPECT_FALSE(notes.contains(sourceID));
    EXPECT_EQ(source().lastError, "The mail server isn't answering.");
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].title, "Couldn't check me@example.com");
    EXPECT_EQ(notices()[0].body, "The mail server isn't answering.");
    // Only the start of the source is compared: rfind with position 0 looks for the prefix there
    // and nowhere later.
    EXPECT_EQ(notices()[0].source.value_or("").rfind("mail-error:" + std::to_string(sourceID) + ":", 0), 0u);

    // With the library locked nothing is written, and nothing is thrown.
    MailBatchModel locked = model();
    // Each step through this LanedStore throws, while source() still reads through the fixture's
    // own store and can show that the earlier error was kept.
    locked.store = LanedStore(*store, [](const StoreStep&) { throw PlainError("The library is locked."); });
    EXPECT_NO_THROW(recordMailFailure(locked, source(), "Another failure."));
    EXPECT_EQ(source().lastError, "The mail server isn't answering.");
}

} // namespace
} // namespace qor::test
