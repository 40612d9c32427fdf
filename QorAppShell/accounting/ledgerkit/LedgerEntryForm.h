#pragma once

// A journal entry, or a recurring template, as the person types it: a description and lines
// whose debits and credits are texts. Every reading of an amount goes through ledgerCents, so a
// text counts the same in the totals, the checks and the posted lines.

#include <books/JournalEntry.h>

#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

namespace qor {

// An amount typed into a ledger field in minor units of the home currency: blank is 0; a text
// that does not read as an amount, or reads as a negative one, is none.
std::optional<std::int64_t> ledgerCents(const QString& text);
// Why a typed amount that ledgerCents refuses is refused, in words that fit the text: too many
// digits before the point, too many decimals, or not a positive number.
QString ledgerAmountProblem(const QString& text);
// Exactly four ASCII digits, untrimmed.
bool isLedgerAccountCode(const QString& text);

struct LedgerEntryForm {
    struct Line {
        QUuid id = QUuid::createUuid();
        std::optional<std::int64_t> account;
        QString debit;
        QString credit;
    };

    QString description;
    std::vector<Line> lines{Line{}, Line{}};

    LedgerEntryForm() = default;
    // The stored lines of a template, their amounts as plain amount texts (none for 0).
    LedgerEntryForm(const QString& description, const std::vector<JournalLine>& lines);

    std::int64_t debitTotal() const;
    std::int64_t creditTotal() const;
    bool hasTwoCompleteLines() const;
    // The one problem to show: unreadable amounts first, then a line with both sides, then an
    // amount without an account.
    std::optional<QString> problem() const;
    // Something is left of the description once spaces and tabs are trimmed.
    bool hasDescription() const;
    bool isReady() const;
    // The lines with an account and an amount above 0, each on one side.
    std::vector<JournalLine> journalLines() const;
};

} // namespace qor
