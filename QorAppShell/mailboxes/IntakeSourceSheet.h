#pragma once

// The sheet that adds an IMAP mailbox to the mail intake or changes a stored one: a provider's
// preset, the server, the user name and password (or a Microsoft sign-in), the folder and the first
// day to read; a connection test that signs in, lists the folders and checks the chosen one; and the
// save, which keeps the secret in the Secret Service and never in the library. The keyring, the
// network and the store are reached on the task layer; the sheet stays usable meanwhile.

#include "mailboxes/IntakeSourceForm.h"
#include "sheets/VaultSheet.h"

#include <imap/IntakeSourcesModel.h>
#include <records/MailRule.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace qor {

class Spinner;
class ToneLabel;

class IntakeSourceSheet : public VaultSheet {
    Q_OBJECT
public:
    // How the Microsoft sign-in ends: a refresh token, a cancelled window, or an error.
    struct SignInResult {
        std::optional<MicrosoftTokens> tokens;
        bool cancelled = false;
        std::exception_ptr error;
    };
    // Runs the interactive sign-in for the login hint and calls done once, on the GUI thread.
    using SignInPresenter =
        std::function<void(QWidget* sheet, const QString& loginHint, std::function<void(SignInResult)> done)>;
    // The one presenter of the application; without it the sign-in button stays disabled.
    static void setMicrosoftSignIn(SignInPresenter presenter);

    // With no mailbox, "Add Mailbox"; with a stored one, "Edit Mailbox".
    IntakeSourceSheet(std::shared_ptr<IntakeSourcesModel> model, std::optional<MailSource> editing, QWidget* parent,
                      MicrosoftSettings settings = MicrosoftSettings::built());

    const IntakeSourceForm& fields() const { return form; }
    bool isTesting() const { return testing; }
    std::optional<std::pair<bool, QString>> testOutcome() const { return tested; }
    const QStringList& listedFolders() const { return folders; }
    std::optional<QString> problemText() const { return problem; }
    // The line under the form: the problem in red, else the validation message.
    QString statusText() const;

    void chooseProvider(const QString& name);
    void startTest();
    void save();
    void signInWithMicrosoft();

signals:
    // Emitted once the secret was read (or failed to be) for an edited mailbox.
    void savedPasswordRead();
    void testFinished();
    void saveFailed();

protected:
    bool closable() const override { return true; }
    void returnPressed() override;
    // Also cancels a save that waits on the keyring, so a cancelled add leaves no mailbox.
    void reject() override;

private:
    QWidget* buildForm();
    void loadSavedPassword();
    void edited(bool credentials);
    void showFolders();
    void refresh();
    void fail(const QString& text);

    std::shared_ptr<IntakeSourcesModel> model;
    std::optional<MailSource> editing;
    MicrosoftSettings settings;
    IntakeSourceForm form;
    bool testing = false;
    std::optional<std::pair<bool, QString>> tested;
    QStringList folders;
    std::optional<QString> problem;
    bool unreadable = false;
    bool signingIn = false;
    bool saving = false;
    QObject* testOwner;
    QObject* saveOwner;
    std::stop_source saveStop;

    QComboBox* providerPicker = nullptr;
    ToneLabel* adviceLine = nullptr;
    QLineEdit* hostField = nullptr;
    QLineEdit* portField = nullptr;
    QLineEdit* userField = nullptr;
    QWidget* passwordColumn = nullptr;
    QLineEdit* passwordField = nullptr;
    QWidget* microsoftColumn = nullptr;
    QPushButton* signInButton = nullptr;
    QLabel* signedInLine = nullptr;
    QStackedWidget* folderControl = nullptr;
    QLineEdit* folderField = nullptr;
    QComboBox* folderPicker = nullptr;
    QDateEdit* sinceField = nullptr;
    QCheckBox* rescanBox = nullptr;
    ToneLabel* statusLine = nullptr;
    QLabel* outcomeLine = nullptr;
    QPushButton* testButton = nullptr;
    Spinner* spinner = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* saveButton = nullptr;
};

} // namespace qor
