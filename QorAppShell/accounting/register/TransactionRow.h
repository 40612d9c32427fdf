#pragma once

// One row of the transactions register as the page filters, sorts and draws it: the ledger row with
// the texts it shows and searches, made once per load rather than on every keystroke or paint.

#include <ledger/LedgerTransaction.h>

#include <QCollatorSortKey>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace qor {

struct TransactionRow {
    LedgerTransaction txn;
    QString id;
    QString description; // the merchant, "-" when empty
    QString day;         // "—" without a date, the stored text when it is no day
    QString amount;      // signed: "+" for money in, "-" for money out
    QString type;        // the bank type's label, empty without one
    QString search;      // case-folded description, category and amount as shown and as plain text
    std::int64_t signedCents = 0;
    bool credit = false;
    std::optional<QCollatorSortKey> descriptionKey;
    std::optional<QCollatorSortKey> accountKey;

    // currency is the home currency's code; locale the person's (empty: the system's).
    static TransactionRow make(LedgerTransaction txn, const std::string& currency);

    // A statement line whose bank file holds it, or any other row with a category.
    bool done() const;
    bool needsReview() const { return !done(); }
    // The four texts two rows of one page share when they look like the same transaction.
    QString duplicateKey() const;

    static QString dayText(const std::optional<std::string>& date);
    static QString amountText(const LedgerTransaction& txn);
    // The day text, then " · " and the account and the capitalised raw bank type, leaving out
    // empty ones: the detail sheet's line under the amount.
    static QString detailLine(const LedgerTransaction& txn);
    // The description cell's help, with the duplicate warning when it is one.
    QString descriptionHelp(bool duplicate) const;
    // "description, day, amount" as it is spoken.
    QString spokenLabel() const;
};

} // namespace qor
