#pragma once

// The panel under an opened bill: its facts and amounts, the line items and payments, why it
// counts as settled, and its actions: record a payment by check or cash, mark it paid or unpaid
// (with undo) and open its document. It keeps nothing of its own: after a change the library
// changes and the bills page builds it again with the new bill.

#include "accounting/payables/PayablesBill.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class PayablesDateField;
class PayablesTable;

class PayablesBillDetail : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    using Noted = std::function<void(const std::optional<BillNotice>&)>;
    PayablesBillDetail(PayablesBill bill, Open open, Noted noted, QWidget* parent = nullptr);

    // The sentence that says why the bill counts as settled; none when its payments show it.
    static std::optional<QString> settledBySentence(const PayablesBill& bill);
    static QString noticeText(bool paid);

    const PayablesBill& shownBill() const { return bill; }
    QPushButton* recordButton() const { return record; }
    QPushButton* markButton() const { return mark; }
    QPushButton* openButton() const { return openDocument; }
    PayablesTable* itemsTable() const { return items; }
    PayablesTable* paymentsTable() const { return payments; }
    QDialog* paymentSheet() const { return sheet; }

    void markPaidOrUnpaid();
    void openPaymentSheet();

signals:
    void markFinished();

private:
    PayablesBill bill;
    Open open;
    Noted noted;
    QPushButton* record = nullptr;
    QPushButton* mark = nullptr;
    QPushButton* openDocument = nullptr;
    PayablesTable* items = nullptr;
    PayablesTable* payments = nullptr;
    QPointer<QDialog> sheet;
};

// Record Payment: an amount and a day for a payment that no statement or bank file shows.
class BillPaymentSheet : public QDialog {
    Q_OBJECT
public:
    BillPaymentSheet(PayablesBill bill, QWidget* parent = nullptr);
    QLineEdit* amountField() const { return amount; }
    PayablesDateField* dateField() const { return date; }
    QPushButton* saveButton() const { return save; }
    // The amount typed in minor units, when it is a positive amount.
    std::optional<std::int64_t> validAmount() const;

signals:
    void saveFinished(bool saved);

private:
    void store();
    PayablesBill bill;
    QLineEdit* amount;
    PayablesDateField* date;
    QPushButton* save;
    bool saving = false;
};

// A button without a frame of its own, for a row's disclosure or a link; callers give it content.
QPushButton* makePlainButton(const QString& objectName, QWidget* parent);

// One change to a bill on the library's worker. done gets the alert text of a failure, or none.
void runBillChange(QWidget* source, std::function<void(ImportStore&)> change,
                   std::function<void(const std::optional<QString>& failure)> done);

} // namespace qor
