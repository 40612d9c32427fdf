/*
 * Builds the form for adding or editing a fixed asset, and writes the result through the import
 * store. The constructor lays out the widgets and starts load(), whose answer lets fill() create
 * the account pickers and put in the asset's values; until then the pickers are null, and the
 * methods that read them check for that. Text edits, picker choices and the disposal box lead to
 * refresh(), which works out the notes, the help text and whether Save is enabled. save() and
 * remove() work on copies of the asset, then call the saved callback and close the dialog, or show
 * the error and leave it open.
 */
#include "accounting/reconcile/FixedAssetDialog.h"

#include "appcore/StoredDate.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "accounting/ledgerkit/LedgerEntryForm.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/UserMessage.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/PostingStore.h>
#include <store/books/FixedAssetStore.h>

#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace qor {
namespace {

// Zero and negative amounts give no text, so the field shows its placeholder instead.
QString plainCents(std::int64_t cents) {
    if (cents < 1) return {};
    return QString::fromStdString(HomeCurrency::plainAmountText(cents, HomeCurrency::code()));
}

QString yearsText(std::int64_t months) {
    if (months % 12 == 0) return QString::number(months / 12);
    return QString::asprintf("%.2f", static_cast<double>(months) / 12.0);
}

// A tone is set as the label's sheet, since the application's sheet colours every widget.
QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent, std::function<QColor()> tone = {}) {
    // With no tone given the function is empty and a plain label will do.
    QLabel* label = tone ? new ToneLabel(text, font, std::move(tone), parent) : new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QString accountTitle(const LedgerAccount& account) {
    return QString::fromStdString(account.code + " \u00B7 " + account.name);
}

// Each option's key is the account id as text; fill() preselects by that key and save() turns it
// back into a number.
std::vector<PopupOption> accountOptions(const std::vector<LedgerAccount>& accounts) {
    std::vector<PopupOption> options;
    for (const LedgerAccount& a : accounts) options.push_back({QString::number(a.id), accountTitle(a)});
    return options;
}

// A labelled amount field with its message under it and a red outline while there is one.
// A click that brings the focus into a field selects what it holds, so typing replaces a value
// given in advance (the Life field's 5) rather than adding to it; a later click places the cursor.
class SelectOnFirstClick : public QObject {
public:
    // The filter is a child of the field, so it lives as long as the field and needs no other
    // owner.
    explicit SelectOnFirstClick(QLineEdit* field) : QObject(field), field(field) { field->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The focus event arrives before the mouse press is handled, and the press would place the
        // cursor and drop a selection made here. The zero timer puts the selection after it. With
        // the field as context, the call is dropped if the field is gone by then.
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
            QTimer::singleShot(0, field, [f = field] { f->selectAll(); });
        // The event is only watched; the field must still get it to take the focus.
        return false;
    }

private:
    QLineEdit* field;
};

// Adds one cell to the row and hands back two widgets: the field as the result and its hidden
// message label through note. Both belong to the cell.
QLineEdit* amountField(const QString& label, const QString& placeholder, QLabel** note, QWidget* parent,
                       QHBoxLayout* row) {
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(textLabel(label, appLabelFont(), cell));
    auto* field = new QLineEdit(cell);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(label);
    field->setFont(appBodyFont());
    field->setFixedHeight(40);
    new SelectOnFirstClick(field);
    column->addWidget(field);
    *note = textLabel(QString(), appCaptionFont(), cell, &Theme::destructiveText);
    (*note)->hide();
    column->addWidget(*note);
    // Takes up the spare height, so a field stays level with its neighbours when one of them shows
    // a message and the row grows.
    column->addStretch(1);
    row->addWidget(cell, 1);
    return field;
}

// Sets or clears everything about the message in one call: with no message the label hides, the
// outline goes and the accessible description is emptied. refresh() can therefore call it after
// each edit without knowing the earlier state.
void showNote(QLineEdit* field, QLabel* note, const std::optional<QString>& message) {
    note->setText(message.value_or(QString()));
    note->setVisible(message.has_value());
    keepThemedSheet(field, [wrong = message.has_value()] {
        return wrong ? QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; }")
                           .arg(Theme::destructive().name())
                     : QString();
    });
    field->setAccessibleDescription(message.value_or(QString()));
}

} // namespace

// Whole years read as years and anything else stays in months, so nothing is rounded: 60 gives "5
// yr", 30 gives "30 mo".
QString assetLifeText(std::int64_t months) {
    if (months % 12 == 0) return QString::number(months / 12) + QStringLiteral(" yr");
    return QString::number(months) + QStringLiteral(" mo");
}

// Turns typed years into the nearest whole number of months: "2.5" gives 30, "0.05" is 0.6 and
// gives 1, "0.04" is 0.48 and gives 0. Signs and exponents are accepted, so the result can be zero
// or negative; callers that need a real life test for at least 1.
std::optional<std::int64_t> lifeMonths(const QString& years) {
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString text = years.trimmed();
    if (!number.match(text).hasMatch()) return std::nullopt;
    const double value = text.toDouble();
    // Text such as "1e999" fits the pattern but is no usable number. The limit also keeps the
    // product below 12 million, well inside what llround can return.
    if (!std::isfinite(value) || std::fabs(value) >= 1'000'000) return std::nullopt;
    return std::llround(value * 12);
}

// Returns at once, since open() doesn't wait for an answer; remove runs later, from the finished
// signal.
void confirmAssetRemoval(QWidget* parent, const QString& name, std::function<void()> remove) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), QStringLiteral("Remove ") + name + QStringLiteral("?"),
                                QMessageBox::Cancel, parent);
    box->setObjectName(QStringLiteral("asset.removeConfirm"));
    box->setInformativeText(QStringLiteral("It leaves Fixed Assets, and its cost comes off the books."));
    // Nothing else deletes the box while the parent lives, so closing it does.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    // The clicked button is compared because finished also comes when the box is cancelled or
    // closed. The parent is the context, so remove isn't called once the parent has been
    // destroyed.
    QObject::connect(box, &QMessageBox::finished, parent, [box, confirm, remove = std::move(remove)] {
        if (box->clickedButton() == confirm) remove();
    });
    box->open();
}

FixedAssetDialog::FixedAssetDialog(FixedAsset a, std::optional<QString> p, std::function<void()> s, QWidget* parent)
    : QDialog(parent), asset(std::move(a)), posted(std::move(p)), saved(std::move(s)), requests(new QObject(this)) {
    setObjectName(QStringLiteral("asset.dialog"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(560);
    keepFormWhole(this);
    setAutoFillBackground(true);
    // Once a month of depreciation has posted, the account, date and amounts are fixed, since the
    // posted figures were worked out from them.
    const bool locked = asset.monthsPosted > 0;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* title = textLabel(asset.id == 0 ? QStringLiteral("Add Asset") : QStringLiteral("Edit Asset"),
                            appFont(18, QFont::DemiBold), this);
    title->setAccessibleName(title->text());
    column->addWidget(title);
    setWindowTitle(title->text());

    auto* nameField = new PayablesTextField(QStringLiteral("Name"), QStringLiteral("Laptop"), appLabelFont(), this);
    name = nameField->field();
    name->setObjectName(QStringLiteral("asset.name"));
    connect(name, &QLineEdit::textChanged, this, &FixedAssetDialog::refresh);
    column->addWidget(nameField);

    auto* placeRow = new QHBoxLayout;
    placeRow->setSpacing(16);
    accountCell = new QWidget(this);
    auto* accountColumn = new QVBoxLayout(accountCell);
    accountColumn->setContentsMargins(0, 0, 0, 0);
    accountColumn->setSpacing(8);
    accountColumn->addWidget(textLabel(QStringLiteral("Asset Account"), appLabelFont(), accountCell));
    placeRow->addWidget(accountCell, 1, Qt::AlignTop);
    placed = new PayablesDateField(QStringLiteral("In Service"), 176, std::nullopt, std::nullopt, this);
    placeRow->addWidget(placed, 0, Qt::AlignTop);
    column->addLayout(placeRow);
    // Disabling the cell rather than a picker matters here: the picker doesn't exist yet, and as a
    // child of this cell it will be disabled too when fill() adds it.
    accountCell->setEnabled(!locked);
    placed->setEnabled(!locked);

    auto* amounts = new QHBoxLayout;
    amounts->setSpacing(16);
    cost = amountField(QStringLiteral("Cost"), QStringLiteral("2400.00"), &costNote, this, amounts);
    salvage = amountField(QStringLiteral("Salvage Value"), QStringLiteral("0"), &salvageNote, this, amounts);
    years = amountField(QStringLiteral("Life (years)"), QStringLiteral("5"), &lifeNote, this, amounts);
    for (QLineEdit* field : {cost, salvage, years}) {
        field->setEnabled(!locked);
        connect(field, &QLineEdit::textChanged, this, &FixedAssetDialog::refresh);
    }
    column->addLayout(amounts);
    auto* help = textLabel(QStringLiteral("Salvage value is what you expect to sell it for when you\u2019re done "
                                          "with it; life is how many years you\u2019ll use it."),
                           appCaptionFont(), this, &Theme::mutedForeground);
    column->addWidget(help);

    // An id of 0 means the asset isn't stored yet. Only then is there a choice of payer; when
    // editing, payerCell stays unset, so fill() makes no picker and save() passes no payer.
    if (asset.id == 0) {
        payerCell = new QWidget(this);
        auto* payerColumn = new QVBoxLayout(payerCell);
        payerColumn->setContentsMargins(0, 0, 0, 0);
        payerColumn->setSpacing(8);
        payerColumn->addWidget(textLabel(QStringLiteral("Paid From"), appLabelFont(), payerCell));
        payerNote = textLabel(QString(), appCaptionFont(), payerCell, &Theme::mutedForeground);
        payerColumn->addWidget(payerNote);
        column->addWidget(payerCell);
    }
    if (locked) {
        auto* note = textLabel(QStringLiteral("Depreciation has posted, so only the name and disposal can change. To "
                                              "take it off the books, mark it disposed of."),
                               appCaptionFont(), this, &Theme::mutedForeground);
        note->setObjectName(QStringLiteral("asset.lockedNote"));
        column->addWidget(note);
    }

    auto* disposalRow = new QHBoxLayout;
    disposalRow->setSpacing(16);
    disposed = new QCheckBox(QStringLiteral("Disposed of"), this);
    disposed->setFont(appBodyFont());
    disposalRow->addWidget(disposed, 0, Qt::AlignBottom);
    disposedOn = new PayablesDateField(QStringLiteral("On"), 176, std::nullopt, std::nullopt, this);
    disposalRow->addWidget(disposedOn, 0, Qt::AlignBottom);
    disposalRow->addStretch(1);
    column->addLayout(disposalRow);
    disposalHelp = textLabel(QStringLiteral("Saving takes it off the books on that date: what\u2019s left of its value "
                                            "posts as a loss. File the money you got for it, if any, as Income."),
                             appCaptionFont(), this, &Theme::mutedForeground);
    column->addWidget(disposalHelp);
    connect(disposed, &QCheckBox::toggled, this, &FixedAssetDialog::refresh);

    errorLabel = textLabel(QString(), appBodyFont(), this, &Theme::destructiveText);
    errorLabel->setObjectName(QStringLiteral("asset.error"));
    errorLabel->hide();
    column->addWidget(errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Removal is for a stored asset with nothing posted. A new one has nothing to delete, and one
    // with posted depreciation leaves the books by disposal.
    if (asset.id != 0 && asset.monthsPosted <= 0) {
        removeAction = makeButton(QStringLiteral("Remove\u2026"), ButtonVariant::outline, false, this);
        removeAction->setObjectName(QStringLiteral("asset.remove"));
        // Without this, a dialog button that has the focus would take the Return key in place of
        // Save.
        removeAction->setAutoDefault(false);
        connect(removeAction, &QPushButton::clicked, this, &FixedAssetDialog::askToRemove);
        buttons->addWidget(removeAction);
    }
    buttons->addStretch(1);
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    saveAction = makeButton(QStringLiteral("Save"), ButtonVariant::primary, false, this);
    saveAction->setObjectName(QStringLiteral("asset.save"));
    saveAction->setDefault(true);
    connect(saveAction, &QPushButton::clicked, this, &FixedAssetDialog::save);
    buttons->addWidget(saveAction);
    column->addLayout(buttons);

    // This has to come after all the widgets exist, since refresh() touches the notes, the
    // disposal fields and Save. It gives the form a consistent look while the accounts are still
    // being read.
    refresh();
    load();
}

// Reads the accounts and, when a purchase posting was given, the account it was booked to. The
// work captures a copy of the posting id, so it uses nothing of the dialog; only the answer does.
// loaded is emitted on success and on failure, so whoever waits for it isn't left waiting.
void FixedAssetDialog::load() {
    AppTasks::shared().library(
        requests,
        [posted = posted](ImportStore& s) {
            std::pair<std::vector<LedgerAccount>, std::optional<std::int64_t>> read{s.chart().accounts(), std::nullopt};
            // A posting whose account can't be read shouldn't block the form: it opens as if no
            // purchase were booked.
            if (posted) try {
                    read.second = s.posting().postedAccount(posted->toStdString());
                } catch (const std::exception&) {
                    read.second = std::nullopt;
                }
            return read;
        },
        [this](const Outcome<std::pair<std::vector<LedgerAccount>, std::optional<std::int64_t>>>& outcome) {
            if (!outcome.ok()) {
                fail(QStringLiteral("Couldn\u2019t read your accounts: ") + userMessage(outcome.error()));
                emit loaded();
                return;
            }
            fill(outcome.value().first, outcome.value().second);
            emit loaded();
        });
}

// Meant to run once per dialog, because each run creates new pickers and adds them to the layouts.
void FixedAssetDialog::fill(const std::vector<LedgerAccount>& all, std::optional<std::int64_t> bookedID) {
    chart = all;
    std::vector<LedgerAccount> assets, payers;
    for (const LedgerAccount& a : all) {
        // The asset's present account is listed even if it is inactive or of another type, so the
        // picker can show the current choice.
        if ((a.type == AccountType::asset && a.active) || a.id == asset.accountID) assets.push_back(a);
        // Money comes from what is owned, owed or put in; a purchase in the books also from its account.
        const bool source =
            a.type == AccountType::asset || a.type == AccountType::liability || a.type == AccountType::equity;
        if ((a.active && source) || (bookedID && a.id == *bookedID)) payers.push_back(a);
        // Kept as a copy for payerHelp(), which names this account and compares the picker with
        // it.
        if (bookedID && a.id == *bookedID) booked = a;
    }
    account = new PopupSelect(QStringLiteral("Asset Account"), std::nullopt, accountOptions(assets),
                              QString::number(asset.accountID), std::nullopt, 40, accountCell);
    account->setObjectName(QStringLiteral("asset.account"));
    connect(account, &PopupSelect::selected, this, &FixedAssetDialog::refresh);
    accountCell->layout()->addWidget(account);
    // The first option has no id and stands for no payer. It is also the starting choice when no
    // booked account was found.
    if (payerCell) {
        std::vector<PopupOption> options{
            {QString(), QStringLiteral("None: I\u2019ll record the purchase another way")}};
        for (const PopupOption& option : accountOptions(payers)) options.push_back(option);
        paidFrom = new PopupSelect(QStringLiteral("Paid From"), std::nullopt, options,
                                   booked ? QString::number(booked->id) : QString(), std::nullopt, 40, payerCell);
        paidFrom->setObjectName(QStringLiteral("asset.paidFrom"));
        connect(paidFrom, &PopupSelect::selected, this, &FixedAssetDialog::refresh);
        // Position 1 puts the picker between the "Paid From" label and the help note, which the
        // constructor has already added.
        static_cast<QVBoxLayout*>(payerCell->layout())->insertWidget(1, paidFrom);
    }
    name->setText(QString::fromStdString(asset.name));
    cost->setText(plainCents(asset.costCents));
    salvage->setText(plainCents(asset.salvageCents));
    years->setText(yearsText(asset.lifeMonths));
    // A missing or unreadable date becomes today. For the disposal date this is just a starting
    // value, since save() ignores it unless the box is ticked.
    const auto day = [](const std::optional<std::string>& text) {
        const QDate date = text ? storedDate(*text) : QDate();
        return date.isValid() ? date : QDate::currentDate();
    };
    placed->setDate(day(asset.placed));
    disposed->setChecked(asset.disposed.has_value());
    disposedOn->setDate(day(asset.disposed));
    // Setting a text to what it already holds emits no signal, so the form is brought up to date
    // once more here, now with the pickers in place.
    refresh();
    name->setFocus(Qt::OtherFocusReason);
}

// An empty cost gets no message, so a new form doesn't open with errors; canSave() still refuses
// it. Text that isn't an amount and an amount of zero get different messages.
std::optional<QString> FixedAssetDialog::costMessage() const {
    if (cost->text().trimmed().isEmpty()) return std::nullopt;
    const auto cents = ledgerCents(cost->text());
    if (!cents) return QStringLiteral("Enter an amount like 2400.00");
    if (*cents == 0) return QStringLiteral("Enter an amount above 0");
    return std::nullopt;
}

std::optional<QString> FixedAssetDialog::salvageMessage() const {
    if (ledgerCents(salvage->text())) return std::nullopt;
    return QStringLiteral("Enter an amount like 0 or 200.00");
}

// Empty is left unmarked, as for the cost. A number that rounds to no months is refused like plain
// text: "0.04" years comes to 0 months and gets the message.
std::optional<QString> FixedAssetDialog::lifeMessage() const {
    if (years->text().trimmed().isEmpty()) return std::nullopt;
    const auto months = lifeMonths(years->text());
    if (months && *months >= 1) return std::nullopt;
    return QStringLiteral("Enter a number of years, like 5");
}

// With depreciation posted the amounts can't be edited, so the name alone decides. Otherwise the
// cost must be at least one cent, the salvage value must parse and the life must be at least one
// month.
bool FixedAssetDialog::canSave() const {
    if (name->text().trimmed().isEmpty()) return false;
    if (asset.monthsPosted > 0) return true;
    const auto costCents = ledgerCents(cost->text());
    const auto months = lifeMonths(years->text());
    return costCents && *costCents >= 1 && ledgerCents(salvage->text()) && months && *months >= 1;
}

// The purchase is named only while the picker still stands on the booked account; choosing another
// brings back the general help.
QString FixedAssetDialog::payerHelp() const {
    if (booked && paidFrom && paidFrom->selection() == QString::number(booked->id)) {
        QString text =
            QStringLiteral("Its purchase is in the books under ") + accountTitle(*booked) + QStringLiteral(".");
        // If the booked account is also the asset account, the cost is already where it belongs
        // and no move is announced.
        if (!account || account->selection() != paidFrom->selection())
            text += QStringLiteral(" Saving moves the cost from there to the asset account.");
        return text;
    }
    return QStringLiteral("The bank, card or loan that paid for it, so its cost reaches the books.");
}

// Works everything out again from the fields, with no record of what changed, so any signal can
// lead here and repeated calls do no harm.
void FixedAssetDialog::refresh() {
    showNote(cost, costNote, costMessage());
    showNote(salvage, salvageNote, salvageMessage());
    showNote(years, lifeNote, lifeMessage());
    disposedOn->setVisible(disposed->isChecked());
    disposalHelp->setVisible(disposed->isChecked());
    if (payerNote) payerNote->setText(payerHelp());
    saveAction->setEnabled(canSave());
}

void FixedAssetDialog::fail(const QString& message) {
    // The same failure twice running is shown and emitted again but announced once, so a screen
    // reader doesn't repeat it.
    const bool changed = failure != message;
    failure = message;
    errorLabel->setText(message);
    errorLabel->show();
    if (changed) announce(this, message);
    emit failed(message);
}

void FixedAssetDialog::save() {
    const auto costCents = ledgerCents(cost->text());
    const auto salvageCents = ledgerCents(salvage->text());
    const auto months = lifeMonths(years->text());
    // The texts are parsed afresh, and all three values must exist before they are dereferenced
    // below.
    if (!costCents || !salvageCents || !months)
        return fail(QStringLiteral("Amounts are like 2400.00 and the life is a number of years."));
    // Starting from the loaded asset keeps its id and the values this form doesn't show.
    FixedAsset saving = asset;
    saving.name = name->text().toStdString();
    saving.costCents = *costCents;
    saving.salvageCents = *salvageCents;
    saving.lifeMonths = *months;
    saving.placed = placed->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    bool number = false;
    // number stays false when there is no picker or its selection isn't an id, and the asset then
    // keeps the account it had.
    const qlonglong chosen = account ? account->selection().toLongLong(&number) : 0;
    saving.accountID = number ? chosen : asset.accountID;
    saving.disposed =
        disposed->isChecked()
            ? std::optional<std::string>(disposedOn->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString())
            : std::nullopt;
    // No payer is passed when editing or when the "None" option is chosen.
    std::optional<std::int64_t> payer;
    if (paidFrom && !paidFrom->selection().isEmpty()) payer = paidFrom->selection().toLongLong();
    // Keeps a second click from sending the same asset again; for a new one that could store it
    // twice.
    saveAction->setEnabled(false);
    AppTasks::shared().library(
        requests, [saving, payer](ImportStore& s) { return s.assets().saveFixedAsset(saving, payer); },
        [this](const Outcome<std::int64_t>& outcome) {
            // Comes before the outcome is looked at, so Save is available again after a failure
            // and the user can retry.
            refresh();
            if (!outcome.ok()) return fail(userMessage(outcome.error()));
            // The caller's callback runs while the dialog is still open; accept() then closes it.
            if (saved) saved();
            accept();
        });
}

void FixedAssetDialog::askToRemove() {
    // Asks with the stored name, not with what has been typed since, because the stored asset is
    // what goes.
    confirmAssetRemoval(this, QString::fromStdString(asset.name), [this] { remove(); });
}

// Deletes the asset as it was loaded and ignores unsaved edits in the form. On failure the dialog
// stays open with the message; on success it closes the same way as after a save.
void FixedAssetDialog::remove() {
    AppTasks::shared().library(
        requests, [removing = asset](ImportStore& s) { s.assets().deleteFixedAsset(removing); },
        [this](const Outcome<Done>& outcome) {
            if (!outcome.ok()) return fail(userMessage(outcome.error()));
            if (saved) saved();
            accept();
        });
}

} // namespace qor

#include "moc_FixedAssetDialog.cpp"
