/*
 * Turns a ledger transaction into a row whose display texts, search text and collation keys are
 * worked out once, in make. The member functions then answer from those stored values and from the
 * transaction kept in the row. The static text functions work on a bare transaction or date, and
 * make uses dayText too, so a day reads the same in both places.
 */
#include "accounting/register/TransactionRow.h"

#include "appcore/LedgerText.h"

#include <base/HomeCurrency.h>
#include <books/JournalEntry.h>
#include <ledger/TransactionLabels.h>

#include <QCollator>

namespace qor {
namespace {

// The texts are case-folded before their keys are made, so the locale's order ignores case.
const QCollator& textOrder() {
    // Built at first use and shared by both keys, since sort keys can only be compared when they
    // come from the same collator.
    static const QCollator collator;
    return collator;
}

} // namespace

TransactionRow TransactionRow::make(LedgerTransaction txn, const std::string& currency) {
    TransactionRow row;
    row.id = QString::fromStdString(txn.id);
    const QString merchant = QString::fromStdString(txn.merchant);
    row.description = merchant.isEmpty() ? QStringLiteral("-") : merchant;
    row.day = dayText(txn.date);
    row.credit = txn.isCredit();
    // A debit of 1250 cents becomes -1250 and a credit stays 1250.
    row.signedCents = row.credit ? txn.cents : -txn.cents;
    // The money text is written once and serves both the amount shown and the search.
    const QString money = ledgerMoneyText(txn.cents, false);
    row.amount = (row.credit ? QStringLiteral("+") : QStringLiteral("-")) + money;
    row.type = QString::fromStdString(transactionTypeLabel(txn.type));
    // No category gives an empty field in the search text. The U+001F between fields keeps a typed
    // phrase from matching across the end of one and the start of the next.
    const QString category = txn.category ? QString::fromStdString(txn.category->name) : QString();
    // The amount as the table shows it and as a bank writes it, so 12.5, 12.50 and $12.50 all find it.
    row.search = (merchant + QChar(0x1F) + category + QChar(0x1F) + money + QChar(0x1F) +
                  QString::fromStdString(HomeCurrency::currencyText(txn.cents, currency)) + QChar(0x1F) +
                  QString::fromStdString(HomeCurrency::plainAmountText(txn.cents, currency)))
                     .toCaseFolded();
    // Made from the merchant, not from the description, so a row without one sorts as empty text
    // and not under "-".
    row.descriptionKey = textOrder().sortKey(merchant.toCaseFolded());
    row.accountKey = textOrder().sortKey(QString::fromStdString(txn.account).toCaseFolded());
    // Moved last, because every line above still reads from txn.
    row.txn = std::move(txn);
    return row;
}

bool TransactionRow::done() const {
    // When covered is set it decides alone: such a row with a category but no importID still needs
    // review.
    if (txn.covered) return txn.covered->importID.has_value();
    return txn.category.has_value();
}

QString TransactionRow::duplicateKey() const {
    // The signed amount keeps a charge of 1250 apart from a refund of 1250. Merchant case is
    // ignored, account case is not, and two undated rows can match through their empty first
    // field.
    return (txn.date ? QString::fromStdString(*txn.date) : QString()) + QChar(0x1F) + QString::number(signedCents) +
           QChar(0x1F) + QString::fromStdString(txn.merchant).toLower() + QChar(0x1F) +
           QString::fromStdString(txn.account);
}

QString TransactionRow::dayText(const std::optional<std::string>& date) {
    if (!date) return QStringLiteral("\u2014");
    if (!isDayText(*date)) return QString::fromStdString(*date);
    return payablesDisplayDate(QString::fromStdString(*date));
}

QString TransactionRow::amountText(const LedgerTransaction& txn) {
    return (txn.isCredit() ? QStringLiteral("+") : QStringLiteral("-")) + ledgerMoneyText(txn.cents, false);
}

QString TransactionRow::detailLine(const LedgerTransaction& txn) {
    QStringList parts;
    if (!txn.account.empty()) parts << QString::fromStdString(txn.account);
    if (txn.type) {
        const QString type = QString::fromUtf8(rawValue(*txn.type));
        // Only the first letter changes, so "check" would read "Check".
        if (!type.isEmpty()) parts << type.left(1).toUpper() + type.mid(1);
    }
    if (parts.isEmpty()) return dayText(txn.date);
    return dayText(txn.date) + QStringLiteral(" \u00B7 ") + parts.join(QStringLiteral(" \u00B7 "));
}

QString TransactionRow::descriptionHelp(bool duplicate) const {
    const QString stored = QString::fromStdString(txn.merchant);
    if (!duplicate) return stored;
    return stored + QStringLiteral(": possibly a duplicate. Another row on this page has the same date, amount, "
                                   "description and account.");
}

QString TransactionRow::spokenLabel() const {
    // The three-argument arg fills all places in one pass, so a merchant containing "%2" is spoken
    // as it stands.
    return QStringLiteral("%1, %2, %3").arg(QString::fromStdString(txn.merchant), day, amount);
}

} // namespace qor
