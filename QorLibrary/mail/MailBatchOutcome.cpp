/*
 * Turns one fetched batch into library files, a stored read position and a note for the mailbox.
 * takeMailBatch first runs saveMailBatch, which passes the messages through the log and adds the
 * staged files to the store, then recordMailBatch, which works out the position from how many
 * messages were handled. When saving throws, recording is skipped, so the stored position stays
 * put and the next check can fetch the same messages. The repeat count is kept in the log between
 * checks. recordMailFailure stands apart and tells of a check that failed.
 */
#include "mail/MailBatchOutcome.h"

#include "mail/StagingFolders.h"

#include <base/PlainError.h>
#include <intake/ImportIntake.h>
#include <services/Inflected.h>
#include <store/ImportStore.h>
#include <store/records/MailStore.h>
#include <store/records/NotificationStore.h>

#include <ctime>

namespace qor {
namespace {

// Counts 1 and 2 hold the mailbox at the e-mail; count 3 passes it over.
constexpr int passOverAfter = 3;

// The local day, ten characters and a null in the 16 bytes. It goes into the key of the failure
// notice, so that key changes at local midnight.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

} // namespace

std::string refusedEmailText(std::int64_t uid, const std::string& reason) {
    return "email " + std::to_string(uid) + ", which the server refused: " + reason;
}

MailBatchSaved saveMailBatch(MailBatchModel& model, const MailFetchedBatch& fetched, const MailSource& source,
                             bool stoppingAtFailure, const MailImportFiles& importFiles) {
    std::vector<IntakeSource> sources;
    // The sources keep the order of the messages, so an index the log returns for a failure is
    // also an index into fetched.messages. The bytes are copied because the view's memory belongs
    // to the client.
    for (const MailFetchedBatch::Message& message : fetched.messages)
        sources.push_back(IntakeSource::data(std::string(message.data)));
    IntakeLog::Files files;
    const std::optional<std::size_t> failure =
        model.log.handle(sources, stoppingAtFailure, source.address(), [&](const IntakeLog::Files& staged) {
            files.insert(files.end(), staged.begin(), staged.end());
        });
    // With five messages and a failure at index 2 this is {2, false}; with no failure it is {5,
    // true}.
    const MailBatchSaved saved{failure.value_or(sources.size()), !failure.has_value()};
    if (files.empty()) return saved;

    IntakeSummary summary;
    try {
        const ImportIntake::Sealed sealed = ImportIntake::seal(files, model.store.offLane());
        summary = model.store([&](ImportStore& store) { return ImportIntake::add(sealed, store, "drop"); });
        // Runs once the store has taken the files and while the staged ones still exist, so the
        // discarding below can't move ahead of it.
        if (importFiles) importFiles(files);
    } catch (...) {
        discardStagedFiles(files, model.log.libraryFolder());
        throw;
    }
    discardStagedFiles(files, model.log.libraryFolder());
    // By now the staged files are gone and importFiles has run. Throwing instead of returning
    // keeps takeMailBatch from recording the batch, so the position doesn't move past the unread
    // files.
    if (summary.unreadable > 0)
        throw PlainError("Couldn't save " +
                         inflected("^[%lld PDF](inflect: true)", static_cast<long long>(summary.unreadable)) +
                         " to the library. " + "These emails come again with the next check.");
    return saved;
}

bool takeMailBatch(MailBatchModel& model, const MailFetchedBatch& fetched, const MailSource& source,
                   const MailImportFiles& importFiles) {
    const MailBatchSaved saved = saveMailBatch(model, fetched, source, true, importFiles);
    std::optional<std::string> name;
    if (saved.completed) {
        // The name is used only when an e-mail is passed over, so a completed batch with nothing
        // refused needs none.
        if (fetched.refused) name = refusedEmailText(fetched.refused->uid, fetched.refused->reason);
    } else if (const std::vector<IntakeProcessed> entries = model.log.emails(); !entries.empty()) {
        name = entries.front().subject;
    }
    return recordMailBatch(model, fetched, saved.handled, saved.completed, name, source);
}

bool recordMailBatch(MailBatchModel& model, const MailFetchedBatch& fetched, std::size_t handled, bool completed,
                     const std::optional<std::string>& name, const MailSource& source) {
    const std::int64_t id = source.id;
    // The UID that holds the mailbox up. With messages 11, 12 and 13 and one handled it is 12; if
    // all three were handled and the server refused 14, it is 14.
    std::optional<std::int64_t> stopping;
    if (completed && fetched.refused) stopping = fetched.refused->uid;
    if (!completed && handled < fetched.messages.size()) stopping = fetched.messages[handled].uid;

    bool passOver = false;
    const std::optional<IntakeRepeatFailure> stuck = model.log.stuck(id);
    if (!stopping) {
        // A batch that stops nowhere ends the row, so an old count can't add to a later failure.
        model.log.setStuck(id, std::nullopt);
    } else if (stuck && stuck->uid == *stopping) {
        const int count = stuck->count + 1;
        passOver = count >= passOverAfter;
        model.log.setStuck(id, passOver ? std::nullopt : std::optional(IntakeRepeatFailure{*stopping, count}));
    } else {
        // Another UID than the remembered one starts a count of its own.
        model.log.setStuck(id, IntakeRepeatFailure{*stopping, 1});
    }

    std::int64_t lastHandled = fetched.after;
    // Messages 11, 12, 13 with one handled: through is 1 and the position 11, so 12 is fetched
    // again. Passed over, through is 2 and the position 12. With through at 0 the position stays
    // at fetched.after.
    const std::size_t through = completed ? fetched.messages.size() : handled + (passOver ? 1 : 0);
    if (through > 0 && through <= fetched.messages.size()) lastHandled = fetched.messages[through - 1].uid;
    // A refused e-mail isn't among the messages, so passing it over needs its own UID as the
    // position.
    const std::int64_t stored = passOver && completed && fetched.refused ? fetched.refused->uid : lastHandled;
    model.store([&](ImportStore& store) { store.mail().recordMailSync(id, fetched.uidValidity, stored); });

    const std::string named = name.value_or("(unknown subject)");
    if (passOver) {
        const std::string message =
            "Skipped an email that couldn't be saved in " + std::to_string(passOverAfter) + " checks: " + named;
        model.store([&](ImportStore& store) { store.mail().recordMailError(id, message); });
        try {
            model.store([&](ImportStore& store) {
                // The key holds uidValidity because an IMAP UID names a message only together with
                // it.
                store.bell().notify(BellNotification::Kind::mail, "Skipped an email",
                                    source.username + ": \u201C" + named +
                                        "\u201D couldn't be saved. Fetch Dates\u2026 on " +
                                        "Email Intake reads it again.",
                                    std::nullopt,
                                    "mail-skip:" + std::to_string(id) + ":" + std::to_string(fetched.uidValidity) +
                                        ":" + std::to_string(*stopping));
            });
        } catch (const std::exception&) {
            // The stored error says it as well.
        }
    }

    // A passed-over e-mail isn't counted as new, though the position moves beyond it.
    const std::int64_t handledHere = completed ? std::int64_t(fetched.messages.size()) : std::int64_t(handled);
    std::int64_t total = handledHere;
    if (const std::optional<std::int64_t> counted = model.taken ? model.taken(id) : std::nullopt) {
        total += *counted;
        if (model.addTaken) model.addTaken(id, handledHere);
    }
    std::string note = inflected("^[%lld new email](inflect: true)", static_cast<long long>(total));
    if (passOver)
        note += "; skipped one that couldn't be saved";
    else if (!completed)
        note += "; stopped at one that couldn't be saved, tried again next check";
    else if (fetched.refused)
        note += "; the server refused the next one, tried again next check";
    else if (fetched.more)
        note += "; more next check";
    if (model.note) model.note(id, note);
    // After a stop that isn't passed over, the position still lies before the e-mail, and reading
    // on would only meet it again.
    return fetched.more && (!stopping || passOver);
}

void recordMailFailure(MailBatchModel& model, const MailSource& source, const std::string& error) {
    if (model.note) model.note(source.id, std::nullopt);
    try {
        model.store([&](ImportStore& store) { store.mail().recordMailError(source.id, error); });
    } catch (const std::exception&) {
        // The note is gone; the next check writes again.
    }
    // A try of its own, so the notice is still posted when the error couldn't be stored.
    try {
        model.store([&](ImportStore& store) {
            store.bell().notify(BellNotification::Kind::mail, "Couldn't check " + source.username, error, std::nullopt,
                                "mail-error:" + std::to_string(source.id) + ":" + today());
        });
    } catch (const std::exception&) {
        // Nothing more to tell it with.
    }
}

} // namespace qor
