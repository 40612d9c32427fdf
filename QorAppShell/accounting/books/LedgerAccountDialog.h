#pragma once

// The sheet in which an account is added to the chart, or an existing one renamed and, for
// balance sheet accounts, given its cash flow section and current flag.

#include <books/LedgerAccount.h>

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class PopupSelect;

class LedgerAccountDialog : public QDialog {
    Q_OBJECT
public:
    LedgerAccountDialog(std::optional<LedgerAccount> account, std::function<void()> saved, QWidget* parent = nullptr);

    // Code, code, then name are filled, the code being four ASCII digits.
    static bool canSave(const QString& code, const QString& name);
    QLineEdit* codeField() const { return code; }
    QLineEdit* nameField() const { return name; }
    QPushButton* saveButton() const { return save; }
    QString errorText() const;
    void setType(AccountType type);
    void setCashFlow(CashFlowSection section, bool current);
    void submit();

signals:
    void failed();

private:
    void refresh();
    void showError(const QString& text);

    std::optional<LedgerAccount> account;
    std::function<void()> saved;
    QLineEdit* code;
    QLineEdit* name;
    QLabel* codeHelp;
    PopupSelect* type = nullptr;
    PopupSelect* cashFlow = nullptr;
    QCheckBox* current = nullptr;
    QLabel* error;
    QPushButton* save;
    bool saving = false;
};

} // namespace qor
