/*
 * Runs the sheet that adds or edits a mailbox. Field handlers copy each edit into `form`, and
 * `refresh` then derives the visible state of the widgets from `form` and a few flags. Testing,
 * saving and reading the saved password run as AppTasks jobs on copies of the data, and their
 * completions write back to the sheet and refresh it. A Microsoft refresh token travels through
 * the password field, so it is validated, tested and saved on the same path as a password.
 */
#include "mailboxes/IntakeSourceSheet.h"

#include "appcore/AppTasks.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AccessibleHidden.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/FocusLanding.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextHelpers.h"
#include "appearance/TextTone.h"
#include "controls/ToneLabel.h"
#include "states/Spinner.h"
#include "theme/Theme.h"

#include <base/PlainError.h>
#include <imap/IntakeIMAPConnection.h>
#include <imap/IntakeIMAPError.h>
#include <store/ImportStore.h>
#include <store/records/MailStore.h>
#include <vault/MailPassword.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qor {

namespace {

// One presenter serves all sheets. While it is empty, the Microsoft sign-in button stays disabled
// and signInWithMicrosoft returns at once.
IntakeSourceSheet::SignInPresenter& signInPresenter() {
    static IntakeSourceSheet::SignInPresenter presenter;
    return presenter;
}

const QString couldNotSave = QStringLiteral("Couldn't save the mailbox.");

ToneLabel* fieldLabel(const QString& text, QWidget* parent) {
    return new ToneLabel(text, appLabelFont(), Theme::mutedForeground, parent);
}

// The label over a field is a separate widget with no link to it, so the field carries its own
// accessible name.
QLineEdit* textField(const QString& title, const QString& id, const QString& prompt, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(id);
    field->setAccessibleName(title);
    field->setPlaceholderText(prompt);
    field->setFixedHeight(40);
    return field;
}

// A label over its control, 4 pixels apart.
QWidget* labelled(const QString& label, QWidget* control, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(fieldLabel(label, column));
    layout->addWidget(control);
    return column;
}

// Top alignment keeps the labels of a row level when its columns differ in height. The row belongs
// to `into` once it is added.
QHBoxLayout* fieldRow(QVBoxLayout* into) {
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->setAlignment(Qt::AlignTop);
    into->addLayout(row);
    return row;
}

// The IMAP client's own sentence, else the fallback after the error was logged, with the remedy
// for a keyring that takes no passwords.
QString errorText(const std::exception_ptr& error, const std::string& fallback, bool describedOnly) {
    // Rethrowing is how a stored exception_ptr gets sorted by type. The IMAP handler has to come
    // before the std::exception one, which would otherwise take the errors that have a sentence of
    // their own.
    try {
        std::rethrow_exception(error);
    } catch (const IntakeIMAPError& failure) {
        if (failure.errorDescription && !failure.errorDescription->empty())
            return QString::fromStdString(*failure.errorDescription);
        return QString::fromStdString(PlainError::report(std::runtime_error(failure.what()), fallback));
    } catch (const std::exception& failure) {
        // A keyring that can't take the password at all is the person's to mend: say how.
        const auto* keyring = dynamic_cast<const VaultKeyError*>(&failure);
        // The fallback and the keyring's own text are joined here, for example "Couldn't save the
        // mailbox." followed by the remedy. Other kinds of key error go on to the general cases
        // below.
        if (keyring && keyring->kind == VaultKeyError::Kind::keyringMissing)
            return QString::fromStdString(PlainError::report(std::runtime_error(failure.what()), fallback) + " " +
                                          failure.what());
        // The keyring's and the store's own words are logged, never shown for a save.
        if (describedOnly)
            return QString::fromStdString(PlainError::report(std::runtime_error(failure.what()), fallback));
        // Passes the exception itself, so its real type is still there for PlainError. The
        // runtime_error copies above keep only the text.
        return QString::fromStdString(PlainError::report(failure, fallback));
    } catch (...) {
        return QString::fromStdString(PlainError::report(std::current_exception(), fallback));
    }
}

} // namespace

void IntakeSourceSheet::setMicrosoftSignIn(SignInPresenter presenter) { signInPresenter() = std::move(presenter); }

// `form` is built from `editing` and `settings`, so the class must declare those two before it:
// members are initialised in declaration order. Both job owners are children of the sheet and go
// with it; having two lets `reject` drop a save without touching a test.
IntakeSourceSheet::IntakeSourceSheet(std::shared_ptr<IntakeSourcesModel> m, std::optional<MailSource> source,
                                     QWidget* parent, MicrosoftSettings microsoft)
    : VaultSheet(520, parent), model(std::move(m)), editing(std::move(source)), settings(std::move(microsoft)),
      form(editing ? IntakeSourceForm::editing(*editing, settings) : IntakeSourceForm::adding(settings)),
      testOwner(new QObject(this)), saveOwner(new QObject(this)) {
    setObjectName(QStringLiteral("intakeSource"));
    const QString title = editing ? QStringLiteral("Edit Mailbox") : QStringLiteral("Add Mailbox");
    setWindowTitle(title);
    content()->setContentsMargins(24, 24, 24, 24);
    content()->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setFont(appFont(18, QFont::Medium));
    markAccessibleHeading(heading);
    content()->addWidget(heading);
    content()->addWidget(buildForm());
    // Needs the widgets that buildForm made, so it can't come earlier. It also sets the first
    // state of the buttons, before any edit has happened.
    refresh();
    if (editing) {
        loadSavedPassword();
        passwordField->setFocus();
    } else {
        userField->setFocus();
    }
}

// Each field gets its starting value before its handler is connected. The handlers for server,
// port, username and password end in `refresh`, which uses widgets made further down, so a signal
// sent during the building would reach pointers that aren't set yet.
QWidget* IntakeSourceSheet::buildForm() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // These widgets exist only for a new mailbox, which is why `refresh` and `chooseProvider` test
    // their pointers before use.
    if (!editing) {
        providerPicker = new QComboBox(body);
        providerPicker->setObjectName(QStringLiteral("intakeSource.provider"));
        providerPicker->setAccessibleName(QStringLiteral("Provider"));
        for (const IntakeProvider provider : IntakeProviders::available(settings))
            providerPicker->addItem(IntakeProviders::displayName(provider));
        providerPicker->setCurrentIndex(providerPicker->findText(form.provider));
        // `activated` is sent for a person's choice only, so the setCurrentIndex call in
        // `chooseProvider` doesn't come back here.
        connect(providerPicker, &QComboBox::activated, this,
                [this](int index) { chooseProvider(providerPicker->itemText(index)); });
        column->addWidget(labelled(QStringLiteral("Provider"), providerPicker, body));
        adviceLine = new ToneLabel({}, appCaptionFont(), Theme::mutedForeground, body);
        adviceLine->setObjectName(QStringLiteral("intakeSource.advice"));
        adviceLine->setWordWrap(true);
        column->addWidget(adviceLine);
        column->itemAt(0)->widget()->layout()->setSpacing(4);

        auto* server = fieldRow(column);
        hostField = textField(QStringLiteral("Incoming mail server"), QStringLiteral("intakeSource.host"),
                              QStringLiteral("imap.example.com"), body);
        hostField->setText(form.host);
        server->addWidget(labelled(QStringLiteral("Incoming mail server (IMAP)"), hostField, body), 1);
        portField = textField(QStringLiteral("Port"), QStringLiteral("intakeSource.port"), QStringLiteral("993"), body);
        portField->setText(form.port);
        auto* portColumn = labelled(QStringLiteral("Port"), portField, body);
        portColumn->setFixedWidth(96);
        server->addWidget(portColumn);
        connect(hostField, &QLineEdit::textChanged, this, [this](const QString& text) {
            form.host = text;
            edited(true);
        });
        connect(portField, &QLineEdit::textChanged, this, [this](const QString& text) {
            const QString digits = portDigits(text);
            // Setting the filtered text runs this handler again, and that second run stores it:
            // "99a3" becomes "993", which filters to itself and ends the recursion. The outer call
            // must return without storing its own text.
            if (digits != text) return portField->setText(digits);
            form.port = text;
            edited(true);
        });
    } else {
        // Server and username are shown but can't be changed for a stored mailbox. The saved
        // password is read and stored under the id, username and host of the source, and a save
        // updates only folder, date and rescan.
        auto* where = new ToneLabel(form.username + QStringLiteral(" on ") + form.host, appBodyFont(),
                                    Theme::mutedForeground, body);
        where->setObjectName(QStringLiteral("intakeSource.mailbox"));
        column->addWidget(where);
    }

    auto* account = fieldRow(column);
    userField = textField(QStringLiteral("Username"), QStringLiteral("intakeSource.username"),
                          QStringLiteral("name@example.com"), body);
    userField->setText(form.username);
    connect(userField, &QLineEdit::textChanged, this, [this](const QString& text) {
        form.username = text;
        edited(true);
    });
    if (editing)
        userField->hide();
    else
        account->addWidget(labelled(QStringLiteral("Username"), userField, body), 1);

    passwordField = textField(QStringLiteral("Password"), QStringLiteral("intakeSource.password"), {}, body);
    passwordField->setEchoMode(QLineEdit::Password);
    // Tokens from a sign-in or a test arrive through this handler too, by setText on the field.
    // New text also answers an earlier failure, so the problem line goes and validation speaks
    // again.
    connect(passwordField, &QLineEdit::textChanged, this, [this](const QString& text) {
        form.password = text;
        problem.reset();
        unreadable = false;
        edited(true);
    });
    passwordColumn = labelled(QStringLiteral("Password"), passwordField, body);
    account->addWidget(passwordColumn, 1);

    // Shares the row with the password column; `refresh` shows exactly one of the two.
    microsoftColumn = new QWidget(body);
    auto* microsoftLayout = new QVBoxLayout(microsoftColumn);
    microsoftLayout->setContentsMargins(0, 0, 0, 0);
    microsoftLayout->setSpacing(4);
    microsoftLayout->addWidget(fieldLabel(QStringLiteral("Microsoft account"), microsoftColumn));
    auto* signInRow = new QHBoxLayout;
    signInRow->setSpacing(8);
    signInButton = makeButton(QStringLiteral("Sign in with Microsoft"), ButtonVariant::outline, false, microsoftColumn);
    signInButton->setObjectName(QStringLiteral("intakeSource.signIn"));
    connect(signInButton, &QPushButton::clicked, this, &IntakeSourceSheet::signInWithMicrosoft);
    signInRow->addWidget(signInButton);
    signedInLine = new ToneLabel(QStringLiteral("Signed in"), appCaptionFont(), Theme::success, microsoftColumn);
    signInRow->addWidget(signedInLine);
    signInRow->addStretch();
    microsoftLayout->addLayout(signInRow);
    account->addWidget(microsoftColumn, 1);

    auto* reading = fieldRow(column);
    // The text field holds the folder's name even while the picker is on top. The picker only
    // writes into the field, whose handler updates `form`.
    folderControl = new QStackedWidget(body);
    folderField = textField(QStringLiteral("Folder"), QStringLiteral("intakeSource.folder"), QStringLiteral("INBOX"),
                            folderControl);
    folderField->setText(form.folder);
    // Doesn't go through `edited`: a folder isn't part of signing in, so the result of a test
    // stays on screen when the folder changes.
    connect(folderField, &QLineEdit::textChanged, this, [this](const QString& text) { form.folder = text; });
    folderPicker = new QComboBox(folderControl);
    folderPicker->setObjectName(QStringLiteral("intakeSource.folderPicker"));
    folderPicker->setAccessibleName(QStringLiteral("Folder"));
    connect(folderPicker, &QComboBox::activated, this, [this](int index) {
        folderField->setText(folderPicker->itemText(index));
        showFolders();
    });
    folderControl->addWidget(folderField);
    folderControl->addWidget(folderPicker);
    folderControl->setFixedHeight(40);
    reading->addWidget(labelled(QStringLiteral("Folder"), folderControl, body), 1);
    sinceField = new QDateEdit(body);
    sinceField->setObjectName(QStringLiteral("intakeSource.since"));
    sinceField->setAccessibleName(QStringLiteral("Only messages since"));
    sinceField->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    sinceField->setCalendarPopup(true);
    sinceField->setFixedHeight(40);
    // Framed by the window's sheet like the fields beside it, in either appearance.
    sinceField->setProperty("role", QStringLiteral("dateField"));
    // The date is set before the handler is connected, so opening the sheet doesn't rewrite
    // form.since.
    if (const QDate day = QDate::fromString(form.since, Qt::ISODate); day.isValid()) sinceField->setDate(day);
    connect(sinceField, &QDateEdit::dateChanged, this,
            [this](const QDate& day) { form.since = day.toString(Qt::ISODate); });
    reading->addWidget(labelled(QStringLiteral("Only messages since"), sinceField, body), 1);

    if (editing) {
        // Made only when editing, so `save` tests the pointer and takes a missing box as no
        // rescan.
        rescanBox = new QCheckBox(QStringLiteral("Rescan from this date"), body);
        rescanBox->setObjectName(QStringLiteral("intakeSource.rescan"));
        auto* rescanNote = new ToneLabel(QStringLiteral("Reads every email since the date again, with the next check. "
                                                        "Emails already in the library aren't imported twice."),
                                         appCaptionFont(), Theme::mutedForeground, body);
        rescanNote->setWordWrap(true);
        auto* rescan = new QVBoxLayout;
        rescan->setSpacing(4);
        rescan->addWidget(rescanBox);
        rescan->addWidget(rescanNote);
        column->addLayout(rescan);
    }

    statusLine = new ToneLabel({}, appCaptionFont(), Theme::mutedForeground, body);
    statusLine->setObjectName(QStringLiteral("intakeSource.status"));
    statusLine->setWordWrap(true);
    column->addWidget(statusLine);
    outcomeLine = new QLabel(body);
    outcomeLine->setObjectName(QStringLiteral("intakeSource.outcome"));
    outcomeLine->setFont(appLabelFont());
    outcomeLine->setWordWrap(true);
    // The line shows folder names and error sentences from outside the program. Plain text keeps
    // characters such as < literal, where QLabel would otherwise guess at rich text.
    outcomeLine->setTextFormat(Qt::PlainText);
    outcomeLine->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(outcomeLine);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(0, 8, 0, 0);
    testButton = makeButton(QStringLiteral("Test Connection"), ButtonVariant::outline, false, body);
    testButton->setObjectName(QStringLiteral("intakeSource.test"));
    connect(testButton, &QPushButton::clicked, this, &IntakeSourceSheet::startTest);
    buttons->addWidget(testButton);
    spinner = new Spinner(16, body);
    // The test button's text already says that a test is running, and the result is announced.
    hideFromAssistiveTechnology(spinner);
    buttons->addWidget(spinner);
    buttons->addStretch();
    cancelButton = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, body);
    cancelButton->setObjectName(QStringLiteral("intakeSource.cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &IntakeSourceSheet::reject);
    buttons->addWidget(cancelButton);
    saveButton = makeButton(editing ? QStringLiteral("Save") : QStringLiteral("Add Mailbox"), ButtonVariant::primary,
                            false, body);
    saveButton->setObjectName(QStringLiteral("intakeSource.save"));
    // Each of these is disabled by its own click while its work runs, and Qt takes the keyboard
    // focus off a widget that becomes disabled.
    for (QWidget* control : {testButton, saveButton, signInButton}) keepFocusWhileDisabled(control);
    connect(saveButton, &QPushButton::clicked, this, &IntakeSourceSheet::save);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    return body;
}

// Until the read returns, form.saved is empty, so `account` gives none and Test and Save stay
// disabled unless a password is typed. The job works on its own copy of the source and needs
// nothing from the sheet.
void IntakeSourceSheet::loadSavedPassword() {
    const MailSource source = *editing;
    AppTasks::shared().longJob(
        saveOwner, [source](const LongJob&) { return MailPassword::read(source.id, source.username, source.host); },
        [this](const Outcome<std::string>& read) {
            if (read.ok()) {
                form.saved = QString::fromStdString(read.value());
            } else {
                form.saved.clear();
                // Changes the password prompt in `refresh`, since leaving the field blank would no
                // longer keep anything.
                unreadable = true;
                problem = QStringLiteral("Couldn't read the saved password. Enter it again.");
            }
            refresh();
            emit savedPasswordRead();
        });
}

// A test result speaks only for the server, port, username and password it was run with, so a
// change to one of them discards it.
void IntakeSourceSheet::edited(bool credentials) {
    if (credentials) tested.reset();
    refresh();
}

void IntakeSourceSheet::chooseProvider(const QString& name) {
    // Goes first so that `form` already holds the whole preset when the setText calls below run
    // the field handlers and their refreshes.
    const bool emptied = form.chooseProvider(name, settings);
    const QString host = form.host, port = form.port;
    if (emptied) passwordField->clear();
    if (providerPicker) providerPicker->setCurrentIndex(providerPicker->findText(name));
    if (hostField) hostField->setText(host);
    if (portField) portField->setText(port);
    // Can't be left to the handlers, because QLineEdit sends textChanged only when the text really
    // changes. The folder list came from the previous server, so the plain folder field returns.
    tested.reset();
    folders.clear();
    refresh();
}

// A failure takes precedence over the validation sentence until the password's text changes or a
// Microsoft sign-in starts.
QString IntakeSourceSheet::statusText() const { return problem ? *problem : form.validationMessage(settings); }

// Only reads the state and writes it to the widgets, so it can be called after any change and as
// often as needed. Code that changes a flag such as `testing`, `saving` or `signingIn` must call
// it, or the buttons keep their old state.
void IntakeSourceSheet::refresh() {
    const bool microsoft = IntakeProviders::usesMicrosoftSignIn(form.host, settings);
    if (adviceLine) adviceLine->setFullText(IntakeProviders::advice(IntakeProviders::named(form.provider)));
    passwordColumn->setVisible(!microsoft);
    microsoftColumn->setVisible(microsoft);
    passwordField->setPlaceholderText(!editing || unreadable ? QStringLiteral("App password")
                                                             : QStringLiteral("Leave blank to keep it"));
    signInButton->setText(signingIn ? QStringLiteral("Signing In\u2026") : QStringLiteral("Sign in with Microsoft"));
    // The username is handed to the presenter, so signing in waits until there is one besides
    // blanks.
    signInButton->setEnabled(!signingIn && !trimBlanks(form.username).isEmpty() && signInPresenter());
    // A saved token counts as signed in just as a new one does.
    signedInLine->setVisible(!form.password.isEmpty() || !form.saved.isEmpty());
    showFolders();

    statusLine->setFont(problem ? appBodyFont() : appCaptionFont());
    statusLine->setFullText(statusText());
    keepTextTone(statusLine, problem ? Theme::Color::destructiveText : Theme::Color::foreground);
    statusLine->setVisible(!statusText().isEmpty());
    outcomeLine->setVisible(tested.has_value());
    if (tested) {
        outcomeLine->setText(tested->second);
        keepTextTone(outcomeLine, tested->first ? Theme::Color::success : Theme::Color::destructiveText);
    }
    // Test and Save need the same complete account. Each is held back only by its own running job.
    const bool made = form.account().has_value();
    testButton->setText(testing ? QStringLiteral("Testing\u2026") : QStringLiteral("Test Connection"));
    testButton->setEnabled(!testing && made);
    spinner->setVisible(testing);
    saveButton->setEnabled(made && !saving);
}

void IntakeSourceSheet::showFolders() {
    if (folders.isEmpty()) {
        folderControl->setCurrentWidget(folderField);
        return;
    }
    // Rebuilds the picker only when the names differ, since this runs with every refresh, even on
    // a keystroke in another field. The count is compared first, so the loop looks at matching
    // positions.
    if (folderPicker->count() != folders.size() || [&] {
            for (int i = 0; i < folders.size(); ++i)
                if (folderPicker->itemText(i) != folders[i]) return true;
            return false;
        }()) {
        folderPicker->clear();
        folderPicker->addItems(folders);
    }
    // Gives -1 when the folder isn't listed. The picker then has no selection and shows the
    // placeholder: with INBOX and Sent listed and "Archive" asked for, it reads "Archive" until a
    // folder is chosen.
    const int at = folderPicker->findText(form.folder, Qt::MatchExactly | Qt::MatchCaseSensitive);
    folderPicker->setPlaceholderText(form.folder);
    folderPicker->setCurrentIndex(at);
    folderControl->setCurrentWidget(folderPicker);
}

// Signs in with the details as they stand at the click, lists the folders and lets
// intakeFolderOutcome judge them. `testing` blocks a second test until the completion clears it.
void IntakeSourceSheet::startTest() {
    const std::optional<IntakeIMAPAccount> account = form.account();
    if (!account || testing) return;
    testing = true;
    tested.reset();
    refresh();
    QPointer<IntakeSourceSheet> sheet(this);
    const MicrosoftSettings microsoft = settings;
    // Called from within the job, so it must not touch widgets directly. The queued call runs on
    // the application's thread and looks there whether the sheet still exists. The token goes into
    // the password field, so a later save stores it.
    auto rotated = [sheet](const std::string& token) {
        QMetaObject::invokeMethod(
            qApp,
            [sheet, token] {
                if (sheet) sheet->passwordField->setText(QString::fromStdString(token));
            },
            Qt::QueuedConnection);
    };
    AppTasks::shared().longJob(
        testOwner,
        [account = *account, microsoft, rotated](const LongJob& job) {
            // The login below uses the account returned here, not the one from the form. The job's
            // stop token is passed to this call and to the connection.
            const IntakeIMAPAccount signIn = microsoftAccessToken(account, rotated, microsoft, job.stop());
            IntakeIMAPSessionOptions options;
            options.stop = job.stop();
            options.microsoft = microsoft;
            const std::unique_ptr<IntakeIMAPConnection> connection = IntakeIMAPConnection::connect(signIn, options);
            std::vector<std::string> listed;
            try {
                connection->login(signIn);
                listed = connection->folders();
                // With no names to compare, opening the folder is the only check left, because
                // intakeFolderOutcome takes an empty list as success.
                if (listed.empty()) connection->examine(signIn);
            } catch (...) {
                // Logs out on the failing path as well, then rethrows so that the completion
                // receives the original error.
                connection->logout();
                throw;
            }
            connection->logout();
            return listed;
        },
        [this, asked = QString::fromStdString(account->mailbox)](const Outcome<std::vector<std::string>>& outcome) {
            testing = false;
            if (outcome.ok()) {
                // The list is kept even when the folder wasn't found, because the message then
                // sends the person to the Folder menu that `refresh` fills from it.
                folders.clear();
                for (const std::string& name : outcome.value()) folders << QString::fromStdString(name);
                const IntakeFolderOutcome found = intakeFolderOutcome(folders, asked, form.folder);
                // Puts the server's spelling in the field, so that a save uses it.
                if (found.folder) folderField->setText(*found.folder);
                tested = {found.ok, found.message};
            } else {
                tested = {false,
                          errorText(outcome.error(), "Couldn't sign in. Check the details and try again.", false)};
            }
            refresh();
            announce(this, tested->second);
            emit testFinished();
        });
}

// `saving` is set before the job starts, so a second click or Return can't begin another save. The
// job gets copies of the values, and its shared pointer keeps the model alive without the sheet.
void IntakeSourceSheet::save() {
    const std::optional<IntakeIMAPAccount> account = form.account();
    if (!account || saving) return;
    saving = true;
    refresh();
    const std::optional<std::string> since =
        form.since.isEmpty() ? std::nullopt : std::optional<std::string>(form.since.toStdString());
    // Taken from form.password, not from the account, whose secret may be the saved one. Empty
    // therefore means that the stored password is left alone.
    const std::string typed = form.password.toStdString();
    const bool rescan = rescanBox && rescanBox->isChecked();
    saveStop = AppTasks::shared().longJob(
        saveOwner,
        [model = model, editing = editing, account = *account, since, typed, rescan](const LongJob& job) {
            if (!editing) return model->add(account, since, job.stop());
            // Comes before the record's update, so a keyring failure throws while folder and date
            // are still unchanged. It uses the stored id, username and host, the same ones
            // loadSavedPassword reads with.
            if (!typed.empty()) MailPassword::store(typed, editing->id, editing->username, editing->host, job.stop());
            model->store()([&](ImportStore& store) {
                store.mail().updateMailSource(editing->id, account.mailbox, since, rescan);
            });
            // Follows the update so that the model picks up the new values.
            model->reload();
        },
        [this](const Outcome<Done>& outcome) {
            // Cleared before `fail` refreshes, which enables Save again. The fields are untouched,
            // so the person can retry.
            saving = false;
            if (outcome.ok()) return accept();
            fail(errorText(outcome.error(), couldNotSave.toStdString(), true));
            emit saveFailed();
        });
}

// Closing during a save first asks the job to stop, then drops it from its owner, and only then
// lets the base class close the sheet.
void IntakeSourceSheet::reject() {
    if (saving) {
        saveStop.request_stop();
        AppTasks::shared().drop(saveOwner);
        saving = false;
    }
    VaultSheet::reject();
}

// Shows the text in the status line in the error tone and announces it, so it isn't noticed by
// sight alone.
void IntakeSourceSheet::fail(const QString& text) {
    problem = text;
    refresh();
    announce(this, text);
}

void IntakeSourceSheet::signInWithMicrosoft() {
    if (signingIn || !signInPresenter()) return;
    signingIn = true;
    problem.reset();
    refresh();
    // The presenter may answer after the sheet is gone, so the callback holds a guarded pointer
    // and checks it before anything else.
    QPointer<IntakeSourceSheet> sheet(this);
    signInPresenter()(this, trimBlanks(form.username), [sheet](const SignInResult& result) {
        if (!sheet) return;
        sheet->signingIn = false;
        if (result.tokens && result.tokens->refreshToken) {
            // The field's handler copies the token into form.password. The refresh that follows is
            // still needed: if the text didn't change, no signal is sent and the button would go
            // on reading "Signing In…".
            sheet->passwordField->setText(QString::fromStdString(*result.tokens->refreshToken));
            return sheet->refresh();
        }
        // Cancelling is the person's own choice, so it ends without a message.
        if (result.cancelled) return sheet->refresh();
        std::exception_ptr error = result.error;
        // A result with neither a refresh token nor an error also gets here. Rethrowing a null
        // exception_ptr is undefined, so errorText must be given a real one.
        if (!error)
            error = std::make_exception_ptr(IntakeIMAPError("Couldn't finish signing in to Microsoft. Try again."));
        sheet->fail(errorText(error, "Couldn't sign in to Microsoft. Try again.", false));
    });
}

// Follows the button's state, so Return saves only when a click would: with a complete account and
// no save running.
void IntakeSourceSheet::returnPressed() {
    if (saveButton->isEnabled()) save();
}

} // namespace qor

#include "moc_IntakeSourceSheet.cpp"
