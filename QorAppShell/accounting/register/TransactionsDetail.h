#pragma once

// What opening a register row and picking its category do: the detail sheet of the row with its
// category slot (the picker, or the covered label of a statement line the bank file covers), the
// picker over the table's category cell, and the answers to both: the category with one undo step,
// the merchant rule offered after a pick by hand, removing the rule that categorises the row, a
// category made on the spot and the release of a covered line. The open sheet follows the row
// through every refresh and load of the page.

#include <ledger/LedgerTransaction.h>
#include <bank/StatementCoverage.h>

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>

class QDialog;
class QHBoxLayout;
class QWidget;

namespace qor {

class LedgerCategoryPicker;
class LedgerTransactionSheet;
class TransactionsPage;

class TransactionsDetail : public QObject {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    // Sets the page's hooks; it lives as long as the page.
    static TransactionsDetail* attach(TransactionsPage* page, Open open);

    // The sheet of the loaded row with the transaction's id (the value itself when none is loaded).
    LedgerTransactionSheet* present(const LedgerTransaction& txn);
    // The picker of the row, opened over its category cell.
    LedgerCategoryPicker* pick(const LedgerTransaction& txn);
    // The picker or, for a covered statement line, its label with the release.
    QWidget* categorySlot(const LedgerTransaction& txn, QWidget* parent);

    void choose(const LedgerTransaction& txn, std::optional<std::int64_t> category);
    void removeRule(const LedgerTransaction& txn);
    void createCategory(const QString& name, const LedgerTransaction& txn);
    void release(const CoveredLine& line);

    LedgerTransactionSheet* sheet() const;
    LedgerCategoryPicker* picker() const;

signals:
    // The rule check after a pick has finished, whether it offered a rule or not.
    void ruleChecked();
    void released();

private:
    TransactionsDetail(TransactionsPage* page, Open open);
    // The loaded row with the transaction's id, else the value itself.
    LedgerTransaction freshest(const LedgerTransaction& txn) const;
    void follow();
    void fillSlot();

    TransactionsPage* page;
    Open open;
    // Held as their bases: each goes away on its own when it closes.
    QPointer<QDialog> shown;
    QPointer<QWidget> slot;
    LedgerTransaction slotRow;
    QPointer<QWidget> popover;
    QObject work;
};

} // namespace qor
