#pragma once

// What a mailbox check does with one fetched batch and with a check that failed: the e-mails go
// to the intake log and their files into the library, the mailbox counts as read as far as it was
// handled, an e-mail that stops three checks in a row is passed over and named in a bell notice,
// and the mailbox's state and note are written. No e-mail is lost: one that couldn't be saved
// stops the batch and is read again by the next check.
//
// Runs on the check's worker thread; the store is reached through its lane.

#include "mail/IntakeLog.h"

#include <records/MailRule.h>
#include <store/LanedStore.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

// One batch a mailbox check fetched, as its outcome reads it: the IMAP client's fetched batch seen
// from below, its messages' bytes viewed where the client keeps them.
struct MailFetchedBatch {
    struct Message {
        std::int64_t uid = 0;
        std::string_view data;
    };
    struct Refused {
        std::int64_t uid = 0;
        std::string reason;
    };

    std::int64_t uidValidity = 0;
    std::int64_t after = 0; // the UID after which the batch was searched
    std::vector<Message> messages;
    bool more = false;
    std::optional<Refused> refused; // a message the server wouldn't hand over
};

// What of the mailbox model a batch's outcome reads and writes.
struct MailBatchModel {
    IntakeLog& log;
    LanedStore store;
    // E-mails taken in by the running check of a mailbox, none when it isn't counted; and adding
    // to a count there is.
    std::function<std::optional<std::int64_t>(std::int64_t sourceID)> taken;
    std::function<void(std::int64_t sourceID, std::int64_t count)> addTaken;
    // Sets the mailbox's note, or removes it with none.
    std::function<void(std::int64_t sourceID, std::optional<std::string> note)> note;
};

// The caller's import of the batch's files, heard once they are sealed into the library; the
// staged files are removed after it returns.
using MailImportFiles = std::function<void(const IntakeLog::Files&)>;

struct MailBatchSaved {
    std::size_t handled = 0;
    bool completed = false;
    bool operator==(const MailBatchSaved&) const = default;
};

// The batch's e-mails through the log and their files into the library. Throws PlainError
// "Couldn't save 2 PDFs to the library. These emails come again with the next check." when the
// intake couldn't read some of them.
MailBatchSaved saveMailBatch(MailBatchModel& model, const MailFetchedBatch& fetched, const MailSource& source,
                             bool stoppingAtFailure, const MailImportFiles& importFiles);
// Saves and records the batch; answers whether the check reads another batch.
bool takeMailBatch(MailBatchModel& model, const MailFetchedBatch& fetched, const MailSource& source,
                   const MailImportFiles& importFiles);
// The repeat rule, the mailbox's stored state, the notice of a passed-over e-mail and the note;
// answers whether to read on. A failed store write is thrown.
bool recordMailBatch(MailBatchModel& model, const MailFetchedBatch& fetched, std::size_t handled, bool completed,
                     const std::optional<std::string>& name, const MailSource& source);
// Stores the failure and posts its notice, at most one a day; never throws.
void recordMailFailure(MailBatchModel& model, const MailSource& source, const std::string& error);

// "email 12, which the server refused: <reason>"
std::string refusedEmailText(std::int64_t uid, const std::string& reason);

} // namespace qor
