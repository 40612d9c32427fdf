/*
 * Fetches a mailbox's e-mails between two days and files them batch by batch. fetchRange() claims
 * the mailbox, turns the last day into an exclusive end, lets fetchDays() loop over the batches,
 * and leaves a note with the counts or the error before it releases the claim. Within the loop the
 * highest UID dealt with is the position from which the next batch goes on.
 */
#include "mailintake/IntakeSourceRange.h"

#include "appcore/UserMessage.h"
#include "helpers/CalendarLogic.h"

#include <imap/IntakeIMAPError.h>
#include <imap/MailboxAccount.h>
#include <services/Inflected.h>

#include <algorithm>

namespace qor {

// Since the messages are views, `fetched` has to outlive the result; fetchDays() keeps its batch
// until the save returns.
MailFetchedBatch mailBatchOf(const IntakeIMAPFetched& fetched) {
    MailFetchedBatch batch;
    batch.uidValidity = fetched.uidValidity;
    batch.after = fetched.after;
    batch.more = fetched.more;
    for (const IntakeIMAPFetched::Message& message : fetched.messages)
        batch.messages.push_back({message.uid, message.data});
    if (fetched.refused) batch.refused = MailFetchedBatch::Refused{fetched.refused->uid, fetched.refused->reason};
    return batch;
}

// Gives the exclusive end that an IMAP BEFORE search takes: through 2024-02-28 becomes before
// 2024-02-29. startOfDay() also copes with days whose midnight a clock change skips.
std::optional<QString> dayAfter(const QString& day) {
    const std::optional<QDateTime> start = calendarDate(day);
    if (!start) return std::nullopt;
    return calendarDayString(start->date().addDays(1).startOfDay());
}

QString rangeNote(std::int64_t fetched, std::int64_t skipped, const QString& from, const QString& through,
                  const QDateTime& now) {
    QString note = QString::fromStdString(inflected("^[%lld email](inflect: true)", static_cast<long long>(fetched))) +
                   QStringLiteral(" from ") + calendarDayText(from, now) + QStringLiteral(" to ") +
                   calendarDayText(through, now);
    if (skipped > 0) note += QStringLiteral("; skipped %1 that couldn't be fetched or saved").arg(skipped);
    return note;
}

std::pair<std::int64_t, std::int64_t> fetchDays(const IntakeRangeFetch& fetch, const MailSource& source,
                                                const IntakeIMAPAccount& account, const QString& since,
                                                const QString& before, const MailImportFiles& importFiles,
                                                std::stop_token stop) {
    std::int64_t fetched = 0;
    std::int64_t skipped = 0;
    std::int64_t after = 0;
    std::int64_t validity = 0;
    bool first = true;
    // The callbacks answer no stored state and drop what they're given, so saving a batch here
    // can't move the position of the mailbox's checks.
    MailBatchModel batchModel{*fetch.log, fetch.model->store(), [](std::int64_t) { return std::nullopt; },
                              [](std::int64_t, std::int64_t) {}, [](std::int64_t, std::optional<std::string>) {}};
    IntakeIMAPSessionOptions options = fetch.session;
    options.stop = stop;
    // A stop seen between batches ends the loop without a throw, and the counts so far are
    // returned.
    while (!stop.stop_requested()) {
        const std::unique_ptr<IntakeIMAPConnection> connection = IntakeIMAPConnection::connect(account, options);
        IntakeIMAPFetched batch;
        std::int64_t seen = 0;
        try {
            connection->login(account);
            seen = connection->examine(account);
            // UIDs hold only under one UIDVALIDITY, so the first round, or one that finds another
            // validity, asks from 0.
            const std::int64_t bound = first || seen != validity ? 0 : after;
            batch = connection->fetch(seen, bound, since.toStdString(), before.toStdString());
        } catch (...) {
            connection->logout();
            throw;
        }
        // Logs out before saving, so no connection stays open while the store works.
        connection->logout();
        // The library may have locked during the network wait; throwing here keeps this batch from
        // being saved.
        if (!fetch.unlocked()) throw IntakeIMAPError("Stopped: " + fetch.appName + " locked");

        const MailBatchSaved saved = saveMailBatch(batchModel, mailBatchOf(batch), source, true, importFiles);
        std::int64_t bound = batch.after;
        // All messages were dealt with. With UIDs 7 and 9 and a refused 12, two count as fetched,
        // one as skipped, and the position becomes 12.
        if (saved.completed) {
            fetched += std::ssize(batch.messages);
            if (!batch.messages.empty()) bound = batch.messages.back().uid;
            if (batch.refused) {
                bound = std::max(bound, batch.refused->uid);
                ++skipped;
            }
            bound = std::max<std::int64_t>(bound, 0);
        } else {
            // The save stopped at message `handled`. With UIDs 7, 9 and 12 and two handled, two
            // count as fetched, 12 is skipped, and the next round goes on after it, so one bad
            // e-mail can't hold up the range.
            fetched += static_cast<std::int64_t>(saved.handled);
            bound = batch.messages.at(saved.handled).uid;
            ++skipped;
        }
        // The position must grow each round, or the loop would fetch the same messages again
        // without end.
        if (bound <= after) break;
        // After an incomplete save the loop goes on even if the server has no more, because
        // messages behind the skipped one are still unsaved.
        if (!batch.more && saved.completed) break;
        after = bound;
        validity = seen;
        first = false;
    }
    return {fetched, skipped};
}

void fetchRange(const IntakeRangeFetch& fetch, const MailSource& source, const QString& from, const QString& through,
                const MailImportFiles& importFiles, std::stop_token stop) {
    if (!fetch.unlocked()) return;
    const std::optional<QString> end = dayAfter(through);
    if (!end) return;
    // The returns up to here have nothing to release; from here on the claim has to reach
    // release() at the end, which is why errors are caught and noted.
    if (!fetch.model->claim(source.id)) return;
    // Rethrows the error to choose its text by type: an IMAP error gives its description, or
    // what() without one, and others go through userMessage().
    const auto failed = [&](const std::exception_ptr& error) {
        QString text;
        try {
            std::rethrow_exception(error);
        } catch (const IntakeIMAPError& imap) {
            text = QString::fromStdString(imap.errorDescription.value_or(imap.what()));
        } catch (...) {
            text = userMessage(std::current_exception());
        }
        fetch.model->setNote(source.id, "Date range: " + text.toStdString());
    };
    try {
        const IntakeIMAPAccount account =
            fetch.account ? fetch.account(source, stop) : mailboxAccount(source, fetch.session.microsoft, stop);
        const auto [fetched, skipped] = fetchDays(fetch, source, account, from, *end, importFiles, stop);
        fetch.model->setNote(source.id,
                             rangeNote(fetched, skipped, from, through, QDateTime::currentDateTime()).toStdString());
    } catch (...) {
        failed(std::current_exception());
    }
    fetch.model->release(source.id);
}

} // namespace qor
