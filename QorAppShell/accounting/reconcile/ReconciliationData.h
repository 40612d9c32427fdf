#pragma once

// What the reconciliation page shows, read in one pass off the GUI thread: the bank and card
// accounts, every reconciliation, and the statement periods still waiting for one.

#include <books/LedgerAccount.h>
#include <books/Reconciliation.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace qor {

class ImportStore;

// A saved statement of the home currency with a period end.
struct ReconciliationPeriod {
    std::int64_t id = 0; // the statement document
    QString account;     // the statement's account label
    QString start;       // as stored; empty when the statement has none
    QString end;
    std::optional<std::int64_t> openingCents;
    std::optional<std::int64_t> closingCents;
    bool operator==(const ReconciliationPeriod&) const = default;

    // Every statement period of the library, oldest end first; equal ends keep the library's order.
    static std::vector<ReconciliationPeriod> statementPeriods(ImportStore& store);
};

struct ReconciliationData {
    std::vector<ReconciliationPeriod> periods;
    std::vector<LedgerAccount> accounts;
    std::vector<Reconciliation> history; // newest statement date first, then highest id

    // Runs on the library's worker. While a reconciliation is open no period waits; a period
    // waits unless its account has a finished reconciliation dated on or after its end.
    static ReconciliationData load(ImportStore& store);
    // The first reconciliation in history order that is not finished.
    std::optional<Reconciliation> open() const;
    // The account's name, else "Account".
    QString accountName(std::int64_t accountID) const;
    // The newest finished reconciliation's ending balance of the account.
    std::optional<std::int64_t> lastEndingCents(std::optional<std::int64_t> accountID) const;
    // Reopen is offered on a finished reconciliation that is its account's latest while none is open.
    bool canReopen(const Reconciliation& reconciliation) const;
};

// A stored day as the person reads it; a text that is no "yyyy-MM-dd" day is shown as stored.
QString reconcileDayText(const QString& day);
QString reconcileDayText(const std::string& day);

// The rows of a finished reconciliation's CSV file: its cleared lines, then the four summary rows.
QStringList reconciliationCSVHeader();
QList<QStringList> reconciliationCSVRows(const Reconciliation& reconciliation, const std::vector<ReconcileLine>& lines);
QString reconciliationCSVName(const Reconciliation& reconciliation);

} // namespace qor
