/*
 * Reads what the reconciliation page shows from the store and answers questions about it. load
 * takes the accounts and the history first, and gathers waiting statement periods only when
 * nothing is open. The lookups below it walk the history from the front and rely on its order,
 * newest statement first. The last functions turn days and a finished reconciliation into text for
 * the page and for its CSV file.
 */
#include "accounting/reconcile/ReconciliationData.h"

#include "appcore/StoredDate.h"
#include "base/DocumentKind.h"
#include "appcore/LedgerText.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/cards/CardStore.h>
#include <store/documents/DocumentStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/ReconciliationStore.h>
#include <store/documents/LibraryRowStore.h>
#include <ledger/LedgerTransaction.h>

#include <QDate>
#include <algorithm>

namespace qor {
namespace {

bool isStatementType(DocumentKind type) {
    return type == DocumentKind::bankStatement || type == DocumentKind::cardStatement;
}
// A missing type, or a name that DocumentKind does not know, counts as no statement.
bool isStatementType(const std::optional<std::string>& type) {
    const std::optional<DocumentKind> kind = type ? DocumentKind::named(*type) : std::nullopt;
    return kind && isStatementType(*kind);
}

// Amounts for the CSV cells, as plain text in the cached home currency.
QString plain(std::int64_t cents) {
    return QString::fromStdString(HomeCurrency::plainAmountText(cents, HomeCurrency::cachedCode()));
}

} // namespace

std::vector<ReconciliationPeriod> ReconciliationPeriod::statementPeriods(ImportStore& store) {
    std::vector<ReconciliationPeriod> periods;
    for (const LibraryRow& row : store.rows().libraryRows()) {
        // The cheap checks on the row come first, so a card is read only for saved, home-currency
        // statements that duplicate nothing. The type is tested again on the card, which must also
        // hold a statement with a period end.
        if (row.status != ImportStatus::saved || row.duplicateOf || !row.isHomeCurrency() || !isStatementType(row.type))
            continue;
        const std::optional<DocumentCard> card = store.cards().card(row.id);
        if (!card || !isStatementType(card->type) || !card->statement || !card->statement->periodEnd) continue;
        const CardStatement& statement = *card->statement;
        periods.push_back({row.id, QString::fromStdString(cardAccountLabel(*card, true)),
                           QString::fromStdString(textOf(statement.periodStart).value_or("")),
                           QString::fromStdString(statement.periodEnd->text()), statement.openingCents,
                           statement.closingCents});
    }
    // Ends are compared as text, which sorts stored "yyyy-MM-dd" days by date. The stable sort
    // keeps the library's order for equal ends.
    std::stable_sort(periods.begin(), periods.end(),
                     [](const ReconciliationPeriod& a, const ReconciliationPeriod& b) { return a.end < b.end; });
    return periods;
}

ReconciliationData ReconciliationData::load(ImportStore& store) {
    ReconciliationData data;
    data.accounts = store.chart().bankAccounts();
    data.history = store.reconciling().reconciliations();
    // open() reads the history, so the history must be loaded before this check. With one open,
    // the periods stay empty and no card is read.
    if (data.open()) return data;
    for (ReconciliationPeriod& period : ReconciliationPeriod::statementPeriods(store)) {
        // A statement whose account is not known cannot be matched to a reconciliation and so
        // stays waiting. With an account, a finished reconciliation dated the 31st covers a period
        // of that month ending on the 30th or 31st; one dated the 29th covers neither.
        const std::optional<std::int64_t> account = store.reconciling().statementAccount(period.id);
        const bool reconciled =
            account && std::any_of(data.history.begin(), data.history.end(), [&](const Reconciliation& r) {
                return r.accountID == *account && r.finished && QString::fromStdString(r.statementDate) >= period.end;
            });
        if (!reconciled) data.periods.push_back(std::move(period));
    }
    return data;
}

std::optional<Reconciliation> ReconciliationData::open() const {
    for (const Reconciliation& r : history)
        if (!r.finished) return r;
    return std::nullopt;
}

QString ReconciliationData::accountName(std::int64_t accountID) const {
    for (const LedgerAccount& account : accounts)
        if (account.id == accountID) return QString::fromStdString(account.name);
    return QStringLiteral("Account");
}

// The first finished match is the newest because of the history's order. Without an account there
// is no answer.
std::optional<std::int64_t> ReconciliationData::lastEndingCents(std::optional<std::int64_t> accountID) const {
    if (!accountID) return std::nullopt;
    for (const Reconciliation& r : history)
        if (r.accountID == *accountID && r.finished) return r.endingCents;
    return std::nullopt;
}

// The loop stops at the account's first entry, which is its latest, and compares ids. Of two
// finished reconciliations of one account only the newer passes; the older would otherwise be
// reopened beneath a later one.
bool ReconciliationData::canReopen(const Reconciliation& reconciliation) const {
    if (!reconciliation.finished || open()) return false;
    for (const Reconciliation& r : history)
        if (r.accountID == reconciliation.accountID) return r.id == reconciliation.id;
    return false;
}

// Text that is no valid stored day, an empty start included, comes back unchanged.
QString reconcileDayText(const QString& day) {
    if (!storedDate(day).isValid()) return day;
    return payablesDisplayDate(day);
}

QString reconcileDayText(const std::string& day) { return reconcileDayText(QString::fromStdString(day)); }

QStringList reconciliationCSVHeader() {
    return {QStringLiteral("Date"), QStringLiteral("Description"), QStringLiteral("Amount")};
}

// Lines that are not cleared are left out. The four summary rows all carry the statement date and
// sit in the same three columns as the lines, so the file keeps one shape throughout.
QList<QStringList> reconciliationCSVRows(const Reconciliation& r, const std::vector<ReconcileLine>& lines) {
    QList<QStringList> rows;
    for (const ReconcileLine& line : lines)
        if (line.cleared)
            rows.append({QString::fromStdString(line.date), QString::fromStdString(line.memo), plain(line.cents)});
    const QString day = QString::fromStdString(r.statementDate);
    rows.append({day, QStringLiteral("Beginning Balance"), plain(r.openingCents)});
    rows.append({day, QStringLiteral("Cleared"), plain(r.clearedCents)});
    rows.append({day, QStringLiteral("Ending Balance"), plain(r.endingCents)});
    rows.append({day, QStringLiteral("Difference"), plain(r.difference())});
    return rows;
}

QString reconciliationCSVName(const Reconciliation& r) {
    return QStringLiteral("reconciliation-") + QString::fromStdString(r.statementDate) + QStringLiteral(".csv");
}

} // namespace qor
