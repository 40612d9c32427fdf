#pragma once

// The sheet in which a vendor is added or changed: its name, e-mail, terms in days and the 1099
// flag. A changed name also renames the company on every page, through the organisation names.

#include <books/BookRecords.h>

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class ModeSwitch;

class VendorDialog : public QDialog {
    Q_OBJECT
public:
    // An example address, shown as the e-mail's placeholder and in its message.
    static inline const QString exampleEmail = QStringLiteral("billing@acmesupply.com");

    // saved runs after a save that went through.
    VendorDialog(Vendor vendor, std::function<void()> saved, QWidget* parent = nullptr);

    // Empty, or whole days from 0 to 365 with an optional sign; nothing is trimmed.
    static bool termsValid(const QString& terms);
    // Empty once spaces and tabs are trimmed, or an address with an at sign inside and no space.
    static bool emailValid(const QString& email);
    bool canSave() const;
    void save();

    const Vendor& vendor() const { return current; }
    QLineEdit* nameField() const { return name; }
    QLineEdit* emailField() const { return email; }
    QLineEdit* termsField() const { return terms; }
    ModeSwitch* contractorSwitch() const { return is1099; }
    QLabel* titleLabel() const { return title; }
    QLabel* renameNote() const { return renameLine; }
    QLabel* emailNote() const { return emailMessage; }
    QLabel* termsNote() const { return termsMessage; }
    QLabel* errorNote() const { return errorLabel; }
    QPushButton* saveButton() const { return saveAction; }
    std::optional<QString> error() const { return failure; }

signals:
    void saveFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void fail(const QString& message);

    Vendor current;
    // The name the company had when the dialog opened; a save that keeps failing to rename still
    // renames from it.
    std::string original;
    std::function<void()> saved;
    std::optional<QString> failure;
    bool saving = false;
    QLabel* title;
    QLineEdit* name;
    QLabel* renameLine = nullptr;
    QLineEdit* email;
    QLabel* emailMessage;
    QLineEdit* terms;
    QLabel* termsMessage;
    ModeSwitch* is1099;
    QLabel* errorLabel;
    QPushButton* saveAction;
    QObject* requests;
};

} // namespace qor
