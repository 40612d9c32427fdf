/*
 * Makes the values and wording around the register's actions: the category choice for a row before
 * and after a change, the labels and notices with their counts, and the header and rows of an
 * export. The functions keep no state and write nothing themselves; they only return what the
 * caller is to apply, show or save.
 */
#include "accounting/register/TransactionsActions.h"
#include "appearance/TextHelpers.h"

#include <ledger/PackedTransactions.h>
#include "helpers/LedgerCSVExport.h"

#include <services/Inflected.h>
#include <ledger/TransactionLabels.h>

namespace qor::TransactionsActions {
namespace {

// The format must hold exactly one %lld. The cast matches it, as std::int64_t is plain long on
// some platforms.
QString counted(const char* format, std::int64_t count) {
    return QString::fromStdString(inflected(format, static_cast<long long>(count)));
}

// A missing document becomes 0 and a missing date an empty text, so rows lacking them still get a
// key.
TransactionKey keyOf(const LedgerTransaction& row) {
    return {row.documentID.value_or(0), row.date.value_or(""), row.merchant, row.cents};
}

} // namespace

// Starts from a choice without a category and fills one in only if the row has it and it isn't
// ruled. A ruled category therefore gives the same choice as none at all.
CategoryChoice before(const LedgerTransaction& row) {
    CategoryChoice choice = target(row, std::nullopt);
    if (row.category && !row.ruled) choice.category = row.category->id;
    return choice;
}

// The key is filled in even when there is a bank import id, and a category of nullopt passes
// through as no category.
CategoryChoice target(const LedgerTransaction& row, std::optional<std::int64_t> category) {
    return {row.bankImport ? std::optional<std::int64_t>(row.bankImport->id) : std::nullopt, keyOf(row), category};
}

QString acceptLabel(std::int64_t count) { return counted("Accept ^[%lld Suggestion](inflect: true)", count); }

QString acceptedNotice(std::int64_t count) { return counted("Accepted ^[%lld suggestion](inflect: true).", count); }

QString bulkNotice(std::int64_t count, std::int64_t hadCategory, const std::string& category) {
    // For 3 rows, 1 of them categorized earlier, and "Travel": "Categorized 3 transactions as
    // Travel. 1 had a category before." With hadCategory at 0 the second sentence is left out. The
    // name is appended, not put in the format, so a percent sign in it is harmless.
    QString text = counted("Categorized ^[%lld transaction](inflect: true)", count) + QStringLiteral(" as ") +
                   QString::fromStdString(category) + QStringLiteral(".");
    // Both counts are written alike, in the counted phrase's plain digits.
    if (hadCategory >= 1) text += QStringLiteral(" %1 had a category before.").arg(hadCategory);
    return text;
}

QString bulkActionName(std::int64_t count) { return QStringLiteral("Categorize %1").arg(groupedNumber(count)); }

QString deleteTitle(std::int64_t count) { return counted("Delete ^[%lld Imported Row](inflect: true)?", count); }

QString deletedNotice(std::int64_t count) { return counted("Deleted ^[%lld imported row](inflect: true).", count); }

QString joinTitle(const JoinSuggestion& s) {
    // Noun and verb both change with the count, so the singular is written out whole.
    const QString pairs =
        s.pairs == 1 ? QStringLiteral("1 charge appears") : QStringLiteral("%1 charges appear").arg(s.pairs);
    return QStringLiteral("These look like the same account: ") + QString::fromStdString(s.typedName) +
           QStringLiteral(" (bank file) and ") + QString::fromStdString(s.cardName) + QStringLiteral(". ") + pairs +
           QStringLiteral(" in both and may be counted twice.");
}

QStringList exportHeader() {
    // Titles and cells are matched by position only, so this order has to follow the cells of
    // exportRows, which adds no header itself.
    return {QStringLiteral("Date"),   QStringLiteral("Description"), QStringLiteral("Account"), QStringLiteral("Type"),
            QStringLiteral("Amount"), QStringLiteral("Category"),    QStringLiteral("Status")};
}

QList<QStringList> exportRows(const PackedTransactions& rows, const std::vector<int>& filtered,
                              const std::set<std::string>& posted) {
    std::vector<LedgerTransaction> txns;
    txns.reserve(filtered.size());
    // filtered holds positions in rows, each of which must be non-negative and in range. Their
    // order is kept: {4, 0} passes row 4 on first, then row 0.
    for (int i : filtered) txns.push_back(rows.transaction(static_cast<std::size_t>(i)));
    return csvRowsOf(transactionCSVRows(txns, posted));
}

} // namespace qor::TransactionsActions
