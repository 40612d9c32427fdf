#pragma once

// The set-up form with which a reconciliation starts: the account, the statement's date and
// balances, and for an account never reconciled the period start. The page keeps the values, so
// they survive the form's closing, a failed start and a period's Reconcile button.

#include "accounting/reconcile/ReconciliationData.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class PayablesDateField;
class PopupSelect;

struct ReconcileForm {
    bool card = false;
    std::optional<std::int64_t> account;
    QDate periodStart;
    QDate statementDate;
    QString beginning;
    QString ending;
    bool unposted = false; // came from a statement whose account is not in the books yet
    std::optional<std::int64_t> statement;
    bool periodStartChosen = false; // set by the person or by a statement, not by the statement date
    bool operator==(const ReconcileForm&) const = default;

    // The current month, no account, empty balances.
    static ReconcileForm manual(const QDate& today = QDate::currentDate());
    // Filled from a waiting statement period and the account the books hold it under.
    static ReconcileForm fromPeriod(const ReconciliationPeriod& period, std::optional<std::int64_t> account,
                                    const std::vector<LedgerAccount>& accounts,
                                    const QDate& today = QDate::currentDate());
    // What still blocks a start; none when it may start.
    std::optional<QString> problem() const;
    // A new statement date: the period start follows it to the start of the month it closes,
    // unless one was chosen that still lies on or before it.
    void setStatementDate(const QDate& date);
    // The first day of a statement's month closing on that date: the 1st after a month's last day,
    // else the day after the same day a month before.
    static QDate monthStartBefore(const QDate& statementDate);
};

// A typed balance in minor units: blank is 0, negative amounts count; none for text that is no amount.
std::optional<std::int64_t> balanceCents(const QString& text);

class ReconciliationSetup : public QWidget {
    Q_OBJECT
public:
    using Started = std::function<void(std::optional<QString>)>;
    ReconciliationSetup(ReconciliationData data, ReconcileForm* form, Started started, QWidget* parent = nullptr);

    // The accounts the Account menu offers: the active ones of the chosen type.
    static std::vector<LedgerAccount> pickerAccounts(const std::vector<LedgerAccount>& accounts, bool card);

    void start();
    QLineEdit* endingField() const { return ending; }
    QLineEdit* beginningField() const { return beginning; }
    QPushButton* startButton() const { return startAction; }
    PopupSelect* typeSelect() const { return type; }
    PopupSelect* accountSelect() const { return account; }
    QString message() const;
    bool messageIsError() const { return error.has_value(); }

signals:
    void startFailed(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chooseType(bool card);
    void fillAccounts();
    void refresh();

    ReconciliationData data;
    ReconcileForm* form;
    Started started;
    bool following = false; // the period start is being moved after the statement date
    std::optional<QString> error;
    PopupSelect* type;
    PopupSelect* account;
    PayablesDateField* statementDate;
    PayablesDateField* periodStart;
    QLineEdit* ending;
    QLineEdit* beginning;
    QWidget* beginningCell;
    QWidget* lastEndingCell;
    QLabel* lastEnding;
    QLabel* messageLabel;
    QWidget* transactionsLink;
    QPushButton* startAction;
};

} // namespace qor
