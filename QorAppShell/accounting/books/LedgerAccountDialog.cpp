/*
 * Builds a form in one of two shapes, chosen once in the constructor by whether an account was
 * passed in, and later code tells the shapes apart by which optional controls are non-null. Edits
 * to the code or name run refresh, which recomputes the hint, the border and whether Save is
 * enabled. submit copies the fields out, hands them to the store and waits. The answer either
 * closes the sheet after calling the saved callback, or shows an error and leaves the sheet open.
 * The saving flag ties these together, blocking a second submit until the first is answered.
 */
#include "accounting/books/LedgerAccountDialog.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "accounting/ledgerkit/LedgerEntryForm.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/money/CashFlowStore.h>
#include <store/books/ChartOfAccountsStore.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qor {
namespace {

const QString codeHelpText = QStringLiteral(
    "Four digits; the first shows the type (1 assets, 2 liabilities, 3 equity, 4 revenue, 5\u20139 expenses).");
const QString codeErrorText = QStringLiteral("The code needs exactly 4 digits, such as 5100.");

// Turns a stored raw value into display text, so "expense" becomes "Expense". Empty input stays
// empty, as left and mid both return nothing.
QString capitalised(const std::string& raw) {
    const QString text = QString::fromStdString(raw);
    return text.left(1).toUpper() + text.mid(1);
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(appLabelFont());
    return label;
}

// The accessible name is set on the field itself because the visible label is a separate QLabel
// with no buddy link to it.
QLineEdit* textField(const QString& title, const QString& prompt, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(title);
    field->setPlaceholderText(prompt);
    field->setMinimumHeight(40);
    return field;
}

// Returned without a parent; the caller must pass it to addLayout, which takes ownership.
QVBoxLayout* column(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

// Used both to enable Save and as the guard in submit, so the two cannot disagree. "5100" with
// "Office Supplies" passes; "510" with the same name does not.
bool LedgerAccountDialog::canSave(const QString& code, const QString& name) {
    return !code.isEmpty() && isLedgerAccountCode(code) && !name.isEmpty();
}

LedgerAccountDialog::LedgerAccountDialog(std::optional<LedgerAccount> a, std::function<void()> s, QWidget* parent)
    : QDialog(parent), account(std::move(a)), saved(std::move(s)) {
    setObjectName(QStringLiteral("accountDialog"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(512);
    keepFormWhole(this);
    setWindowTitle(account ? QStringLiteral("Edit Account") : QStringLiteral("New Account"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    // Reads windowTitle back, so the heading follows the New or Edit choice made just above and
    // must stay after setWindowTitle.
    auto* title = new QLabel(windowTitle(), this);
    title->setFont(appFont(18, QFont::DemiBold));
    title->setAccessibleName(windowTitle());
    layout->addWidget(title);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(16);
    auto* codeColumn = column(8);
    codeColumn->addWidget(fieldLabel(QStringLiteral("Code"), this));
    code = textField(QStringLiteral("Code"), QStringLiteral("5100"), this);
    code->setObjectName(QStringLiteral("accountDialog.code"));
    codeColumn->addWidget(code);
    codeHelp = new QLabel(this);
    codeHelp->setWordWrap(true);
    codeHelp->setFont(appCaptionFont());
    codeColumn->addWidget(codeHelp);
    codeColumn->addStretch(1);
    auto* nameColumn = column(8);
    nameColumn->addWidget(fieldLabel(QStringLiteral("Name"), this));
    name = textField(QStringLiteral("Name"), QStringLiteral("Office Supplies"), this);
    name->setObjectName(QStringLiteral("accountDialog.name"));
    nameColumn->addWidget(name);
    nameColumn->addStretch(1);
    fields->addLayout(codeColumn, 1);
    fields->addLayout(nameColumn, 1);
    layout->addLayout(fields);

    // The type can be picked only while adding; for an existing account the pointer stays null,
    // and setType then does nothing.
    if (!account) {
        auto* typeColumn = column(8);
        typeColumn->addWidget(fieldLabel(QStringLiteral("Type"), this));
        std::vector<PopupOption> options;
        // Each option pairs the raw value, which submit parses back into an AccountType, with a
        // capitalised label for the reader.
        for (const AccountType t : allAccountTypes)
            options.push_back({QString::fromStdString(rawValue(t)), capitalised(rawValue(t))});
        type = new PopupSelect(QStringLiteral("Type"), std::nullopt, options, QStringLiteral("expense"), std::nullopt,
                               40, this);
        type->setObjectName(QStringLiteral("accountDialog.type"));
        typeColumn->addWidget(type);
        layout->addLayout(typeColumn);
    } else if (account->type != AccountType::revenue && account->type != AccountType::expense) {
        // Revenue and expense accounts get neither control, so cashFlow and current are either
        // both made here or both null. submit relies on that pairing.
        auto* cashRow = new QHBoxLayout;
        cashRow->setSpacing(16);
        auto* cashColumn = column(8);
        cashColumn->addWidget(fieldLabel(QStringLiteral("Cash Flow Section"), this));
        std::vector<PopupOption> options;
        for (const CashFlowSection section : {CashFlowSection::cash, CashFlowSection::operating,
                                              CashFlowSection::investing, CashFlowSection::financing})
            options.push_back({QString::fromStdString(rawValue(section)),
                               section == CashFlowSection::cash ? QStringLiteral("Cash (bank or cash account)")
                                                                : capitalised(rawValue(section))});
        // An account with no section yet opens on operating, and one with no current flag opens
        // unticked. Saving stores what the controls show, even if they were not touched.
        cashFlow =
            new PopupSelect(QStringLiteral("Cash flow section"), std::nullopt, options,
                            QString::fromStdString(rawValue(account->cashFlow.value_or(CashFlowSection::operating))),
                            std::nullopt, 40, this);
        cashFlow->setObjectName(QStringLiteral("accountDialog.cashFlow"));
        cashColumn->addWidget(cashFlow);
        cashRow->addLayout(cashColumn);
        current = new QCheckBox(QStringLiteral("Current (due or used within a year)"), this);
        current->setObjectName(QStringLiteral("accountDialog.current"));
        current->setFont(appBodyFont());
        current->setChecked(account->current.value_or(false));
        cashRow->addWidget(current, 0, Qt::AlignBottom);
        cashRow->addStretch(1);
        layout->addLayout(cashRow);
    }

    error = new QLabel(this);
    error->setObjectName(QStringLiteral("accountDialog.error"));
    error->setWordWrap(true);
    error->setFont(appCaptionFont());
    keepTextTone(error, Theme::Color::destructiveText);
    error->hide();
    layout->addWidget(error);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->addStretch(1);
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this);
    cancel->setObjectName(QStringLiteral("accountDialog.cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    save = makeButton(QStringLiteral("Save"), ButtonVariant::primary, false, this);
    save->setObjectName(QStringLiteral("accountDialog.save"));
    // Return pressed in a field triggers Save, provided refresh has left it enabled.
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &LedgerAccountDialog::submit);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    // The texts are filled in before textChanged is connected, so refresh does not run on
    // half-filled fields. The code is locked for an existing account because submit sends only its
    // id and name to the rename.
    if (account) {
        code->setText(QString::fromStdString(account->code));
        name->setText(QString::fromStdString(account->name));
        code->setEnabled(false);
        name->setFocus();
    } else {
        code->setFocus();
    }
    connect(code, &QLineEdit::textChanged, this, &LedgerAccountDialog::refresh);
    connect(name, &QLineEdit::textChanged, this, &LedgerAccountDialog::refresh);
    // Sets the first hint and Save state; it needs the hint label and the button, so it comes
    // last.
    refresh();
}

// isHidden reports only an explicit hide, so the text can be read even while the dialog itself is
// not on screen.
QString LedgerAccountDialog::errorText() const { return error->isHidden() ? QString() : error->text(); }

void LedgerAccountDialog::setType(AccountType t) {
    if (type) type->setSelection(QString::fromStdString(rawValue(t)));
}

void LedgerAccountDialog::setCashFlow(CashFlowSection section, bool isCurrent) {
    if (cashFlow) cashFlow->setSelection(QString::fromStdString(rawValue(section)));
    if (current) current->setChecked(isCurrent);
}

void LedgerAccountDialog::refresh() {
    // An empty code is not flagged, though Save stays off. Typing "51" turns the hint into the
    // error and colours the border; reaching "5100" restores both.
    const bool flagged = !code->text().isEmpty() && !isLedgerAccountCode(code->text());
    code->setProperty("invalid", flagged);
    // The sheet is given as a function that reads the theme colour when called; flagged is
    // captured by value because it is a local.
    keepThemedSheet(code, [flagged] {
        return flagged ? QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; }")
                             .arg(Theme::destructive().name())
                       : QString();
    });
    codeHelp->setText(flagged ? codeErrorText : codeHelpText);
    keepTextTone(codeHelp, flagged ? Theme::Color::destructiveText : Theme::Color::mutedForeground);
    save->setEnabled(!saving && canSave(code->text(), name->text()));
}

// Leaves the sheet open with the typed values in place, so the user can correct them and save
// again.
void LedgerAccountDialog::showError(const QString& text) {
    error->setText(text);
    error->show();
    announce(this, text);
    emit failed();
}

// The store call runs on the library's worker; the sheet waits for its answer with Save held off.
void LedgerAccountDialog::submit() {
    // Checked here as well as on the button, since submit is public and can be called without a
    // click.
    if (saving || !canSave(code->text(), name->text())) return;
    // Set before refresh, which reads it to disable Save.
    saving = true;
    refresh();
    auto deliver = [this](const Outcome<Done>& outcome) {
        // Cleared before the outcome is examined, so Save comes back after a failure too.
        saving = false;
        refresh();
        if (!outcome.ok()) return showError(userMessage(outcome.error()));
        // The callback runs before accept, while the dialog is still open.
        saved();
        accept();
    };
    if (!account) {
        // With no account the type picker exists, so it can be dereferenced. A selection that does
        // not parse falls back to expense, the picker's own starting value.
        const AccountType chosen = accountType(type->selection().toStdString()).value_or(AccountType::expense);
        // The texts are copied into the task here, so the worker never touches the widgets.
        AppTasks::shared().library(
            this,
            [codeText = code->text().toStdString(), nameText = name->text().toStdString(), chosen](ImportStore& s) {
                s.chart().addAccount(codeText, nameText, chosen);
            },
            deliver);
        return;
    }
    // False for revenue and expense accounts, whose section and flag then stay nullopt and are not
    // written.
    const bool classified = cashFlow != nullptr;
    const std::optional<CashFlowSection> section =
        classified ? cashFlowSection(cashFlow->selection().toStdString()) : std::nullopt;
    const std::optional<bool> isCurrent = classified ? std::optional<bool>(current->isChecked()) : std::nullopt;
    AppTasks::shared().library(
        this,
        [id = account->id, nameText = name->text().toStdString(), classified, section, isCurrent](ImportStore& s) {
            // The account is found by id, and the cash flow call is skipped entirely when the form
            // offered no such controls.
            s.chart().renameAccount(id, nameText);
            if (classified) s.cashFlow().setAccountCashFlow(id, section, isCurrent);
        },
        deliver);
}

} // namespace qor

#include "moc_LedgerAccountDialog.cpp"
