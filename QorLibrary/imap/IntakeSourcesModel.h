#pragma once

// The one object that checks a library's IMAP mailboxes: it keeps their list for the pages, adds
// and deletes mailboxes, and checks them one batch after another (at most 20 batches of 50 per
// check), each batch through its own signed-in session, handing what it fetched to the mail
// batch outcome. It leaves a note per mailbox and the stored check state in the library.
//
// Its state is shared under one lock and `changed` is heard after each change, on the thread that
// made it. check, checkAll, add and reload's loading wait on the keyring, the network and the
// store: run them on the task layer, never on the GUI thread.

#include "imap/IntakeIMAPConnection.h"
#include "imap/MicrosoftSignIn.h"

#include <mail/IntakeLog.h>
#include <records/MailRule.h>
#include <store/LanedStore.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace qor {

class IntakeSourcesModel {
public:
    struct Loading {};
    struct Failed {
        std::string message;
    };
    using LoadState = std::variant<Loading, Failed, std::vector<MailSource>>;

    static constexpr int batchesPerCheck = 20;

    // The import of the files a batch added to the library.
    using ImportFiles = std::function<void(const IntakeLog::Files&)>;

    struct Providers {
        LanedStore store;
        // Whether the library is open (veiled or unlocked); a closed one is never checked.
        std::function<bool()> isLibraryOpen;
        // The mail batch outcome: saves one fetched batch, records its outcome and the note, and
        // answers whether the check reads another batch. Throws what ends the check.
        std::function<bool(IntakeSourcesModel& model, const IntakeIMAPFetched& fetched, const MailSource& source,
                           const ImportFiles& importFiles)>
            takeBatch;
        // Records a check that failed: its stored error, its note and notice. Never throws.
        std::function<void(IntakeSourcesModel& model, const MailSource& source, const std::string& error)>
            recordFailure;
        IntakeIMAPSessionOptions session;
    };

    // Providers whose batches and failures go to the mail batch outcome over the intake log: a
    // batch counts as read only as far as its e-mails were filed and sealed into the library.
    static Providers filing(LanedStore store, IntakeLog& log, std::function<bool()> isLibraryOpen,
                            IntakeIMAPSessionOptions session = {});

    explicit IntakeSourcesModel(Providers providers);
    IntakeSourcesModel(const IntakeSourcesModel&) = delete;
    IntakeSourcesModel& operator=(const IntakeSourcesModel&) = delete;

    // Loads the mailboxes; a load overtaken by a later one is dropped.
    void reload();
    // Inserts the mailbox and keeps its secret in the keyring; a refused secret, or a stop before
    // the add ends, leaves no row and no secret.
    void add(const IntakeIMAPAccount& account, const std::optional<std::string>& since, std::stop_token stop = {});
    // Stops the mailbox's check, deletes its row and, once that is done, its secret and note.
    void remove(const MailSource& source);
    // Stops a running check of the mailbox at its next step.
    void stop(std::int64_t sourceID);

    // Checks every mailbox, one after another, each as stored when its turn comes.
    void checkAll(const ImportFiles& importFiles, std::stop_token stop = {});
    // Checks one mailbox; never throws: the outcome is in the notes, the store and the bell.
    void check(const MailSource& source, const ImportFiles& importFiles, std::stop_token stop = {});
    // One batch of new mail for the mailbox as stored: signed in, examined, fetched and logged
    // out. None when the library closed meanwhile.
    std::optional<IntakeIMAPFetched> fetchNewMail(const MailSource& source, const IntakeIMAPAccount& account,
                                                  std::stop_token stop);

    std::string progressNote(std::int64_t sourceID) const;
    // Marks the mailbox busy for work other than a check (a date-range fetch); false when a check
    // or other work already holds it. release hands it back.
    bool claim(std::int64_t sourceID);
    void release(std::int64_t sourceID);

    LoadState sources() const;
    std::set<std::int64_t> checking() const;
    std::map<std::int64_t, std::string> notes() const;
    std::optional<std::string> problem() const;
    // E-mails taken so far by the running check of a mailbox, for the batch outcome to count.
    std::optional<std::int64_t> taken(std::int64_t sourceID) const;
    void addTaken(std::int64_t sourceID, std::int64_t count);
    void setNote(std::int64_t sourceID, std::optional<std::string> note);
    const LanedStore& store() const { return providers_.store; }

    void setChanged(std::function<void()> changed);
    // Another listener, heard after every change beside the one set above, until forgotten. The
    // application's schedule holds the model and sets its listener; a page's list only adds one.
    std::uint64_t listen(std::function<void()> changed);
    void forget(std::uint64_t listener);

private:
    std::optional<MailSource> storedSource(std::int64_t sourceID);
    void failed(const MailSource& source, const std::exception_ptr& error, bool stopped);
    void notify() const;

    Providers providers_;
    mutable std::mutex mutex_;
    LoadState sources_ = Loading{};
    std::uint64_t loads_ = 0;
    std::set<std::int64_t> checking_;
    std::map<std::int64_t, std::string> notes_;
    std::map<std::int64_t, std::int64_t> taken_;
    std::map<std::int64_t, std::stop_source> running_;
    std::optional<std::string> problem_;
    std::function<void()> changed_;
    std::map<std::uint64_t, std::function<void()>> listeners_;
    std::uint64_t nextListener_ = 0;
};

} // namespace qor
