#pragma once

// Fetching every e-mail of one mailbox that arrived between two days, in batches of at most 50,
// each batch on a connection of its own, filed through the same intake as the checks. A range
// fetch never writes the mailbox's stored check state, so the checks carry on where they were;
// it leaves one note on the mailbox when it ends. Waits on the keyring, the network and the
// store: run it as a long job, never on the GUI thread.

#include <imap/IntakeSourcesModel.h>
#include <mail/MailBatchOutcome.h>

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace qor {

struct IntakeRangeFetch {
    IntakeSourcesModel* model = nullptr;
    IntakeLog* log = nullptr;
    // Whether the library is unlocked (neither locked nor veiled).
    std::function<bool()> unlocked;
    // The mailbox's account with its secret; by default from the Secret Service.
    std::function<IntakeIMAPAccount(const MailSource&, std::stop_token)> account;
    IntakeIMAPSessionOptions session;
    std::string appName = "Quorrel";
};

// The fetched batch as the batch outcome reads it, its messages viewed where the batch keeps them.
MailFetchedBatch mailBatchOf(const IntakeIMAPFetched& fetched);

// The day after a "yyyy-MM-dd" day, or none when the text is no day.
std::optional<QString> dayAfter(const QString& day);

// "120 emails from Nov 20 to Dec 20", with "; skipped 2 that couldn't be fetched or saved" when
// some were skipped.
QString rangeNote(std::int64_t fetched, std::int64_t skipped, const QString& from, const QString& through,
                  const QDateTime& now);

// Reads and files the batches; answers the e-mails fetched and those skipped. Throws what ends it.
std::pair<std::int64_t, std::int64_t> fetchDays(const IntakeRangeFetch& fetch, const MailSource& source,
                                                const IntakeIMAPAccount& account, const QString& since,
                                                const QString& before, const MailImportFiles& importFiles,
                                                std::stop_token stop = {});

// Fetches the days from `from` through `through`; nothing while the library isn't unlocked, the
// mailbox is being checked or fetched, or the last day is no day. Never throws.
void fetchRange(const IntakeRangeFetch& fetch, const MailSource& source, const QString& from, const QString& through,
                const MailImportFiles& importFiles, std::stop_token stop = {});

} // namespace qor
