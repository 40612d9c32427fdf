/*
 * Builds the form for one vendor, checks its text fields as they change and writes the result to
 * the library. Each edit of a text field runs through refresh, which shows or hides the messages
 * and decides whether Save can be pressed. save hands copies of the fields to the library's
 * worker, which stores the vendor first and renames the company second. The outcome comes back to
 * the dialog, which either shows a message and stays open or closes. The saving flag spans that
 * round trip, so neither the button nor a direct call starts a second save meanwhile.
 */
#include "accounting/payables/VendorDialog.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "accounting/ledgerkit/ModeSwitch.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "appearance/QorButtonStyle.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/cards/EntityNameStore.h>
#include <store/books/BookRecordStore.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace qor {
namespace {

// Spaces and tabs only: the store trims the same, and keeps line breaks.
QString trimmedBlanks(const QString& text) {
    // Both loops stop when start meets end, so a text of blanks only gives an empty string. For "
    // a b " start ends at 1 and end at 4, and mid(1, 3) keeps the inner space: "a b".
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// The pattern decides first which texts count as a number, so "30.5" and an empty text give none
// before any conversion. "+30" gives 30 and "-0" gives 0; "-1" and "366" fail the range, and more
// digits than 64 bits can hold clear ok.
std::optional<std::int64_t> termsDays(const QString& terms) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(terms).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong days = terms.toLongLong(&ok);
    if (!ok || days < 0 || days > 365) return std::nullopt;
    return days;
}

// Wrapping keeps a long message from widening the dialog, whose size follows its layout.
QLabel* note(const QString& text, std::function<QColor()> tone, QWidget* parent) {
    auto* label = new ToneLabel(text, appCaptionFont(), std::move(tone), parent);
    label->setWordWrap(true);
    return label;
}

// What the worker brings back once the vendor itself is stored. A failed rename travels in here as
// a value, because letting it be thrown would lose the id along with it. renameFailure is null
// when the rename worked or none was asked for.
struct Saved {
    std::int64_t id = 0;
    std::exception_ptr renameFailure;
};

} // namespace

// original reads from current, not from the parameter, which has been moved from by then. This
// relies on current being declared before original in the class, since members are set up in that
// order.
VendorDialog::VendorDialog(Vendor vendor, std::function<void()> s, QWidget* parent)
    : QDialog(parent), current(std::move(vendor)), original(current.name), saved(std::move(s)),
      requests(new QObject(this)) {
    setObjectName(QStringLiteral("vendor.dialog"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // 440 wide; the height follows the messages that come and go under the fields.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // A company known only from its bills comes with a name but no id. It counts as editing too,
    // although nothing is stored for it yet.
    const bool editing = current.id != 0 || !current.name.empty();
    title = new ToneLabel(editing ? QStringLiteral("Edit Vendor") : QStringLiteral("New Vendor"),
                          appFont(18, QFont::DemiBold), &Theme::foreground, this);
    title->setAccessibleName(title->text());
    markAccessibleHeading(title);
    setWindowTitle(title->text());
    // 440 less the two side margins of 24 is 392. With a fixed-size layout the dialog takes its
    // size from its contents, so this minimum is what holds the width.
    title->setMinimumWidth(440 - 48);
    column->addWidget(title);

    auto* nameGroup =
        new PayablesTextField(QStringLiteral("Name"), QStringLiteral("Acme Supply"), appLabelFont(), this);
    name = nameGroup->field();
    name->setObjectName(QStringLiteral("vendor.name"));
    name->setAccessibleName(QStringLiteral("Name"));
    name->setFont(appBodyFont());
    column->addWidget(nameGroup);
    // A vendor without a name has nothing to rename, and renameLine then stays null; renameNote
    // passes that null on.
    if (!original.empty()) {
        renameLine = note(QStringLiteral("Also renames this company on every page."), &Theme::mutedForeground, this);
        renameLine->setObjectName(QStringLiteral("vendor.renameNote"));
        column->addWidget(renameLine);
    }

    auto* emailGroup = new PayablesTextField(QStringLiteral("Email"), exampleEmail, appLabelFont(), this);
    email = emailGroup->field();
    email->setObjectName(QStringLiteral("vendor.email"));
    email->setAccessibleName(QStringLiteral("Email"));
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    email->setFont(appBodyFont());
    column->addWidget(emailGroup);
    emailMessage = note(QStringLiteral("Enter an email address such as ") + exampleEmail + QStringLiteral("."),
                        &Theme::destructiveText, this);
    emailMessage->setObjectName(QStringLiteral("vendor.emailNote"));
    column->addWidget(emailMessage);

    auto* termsGroup =
        new PayablesTextField(QStringLiteral("Terms (days)"), QStringLiteral("30"), appLabelFont(), this);
    terms = termsGroup->field();
    terms->setObjectName(QStringLiteral("vendor.terms"));
    terms->setAccessibleName(QStringLiteral("Terms in days"));
    terms->setFont(appBodyFont());
    column->addWidget(termsGroup);
    termsMessage = note(QStringLiteral("Terms are a number of days from 0 to 365."), &Theme::destructiveText, this);
    termsMessage->setObjectName(QStringLiteral("vendor.termsNote"));
    column->addWidget(termsMessage);

    const QString contractor = QStringLiteral("Gets a 1099 (a US contractor you report to the IRS)");
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(12);
    is1099 = new ModeSwitch(contractor, this);
    is1099->setObjectName(QStringLiteral("vendor.is1099"));
    switchRow->addWidget(is1099, 0, Qt::AlignVCenter);
    auto* switchText = new ToneLabel(contractor, appBodyFont(), &Theme::foreground, this);
    switchText->setWordWrap(true);
    switchText->setBuddy(is1099);
    switchRow->addWidget(switchText, 1);
    column->addLayout(switchRow);

    errorLabel = note(QString(), &Theme::destructiveText, this);
    errorLabel->setObjectName(QStringLiteral("vendor.error"));
    errorLabel->hide();
    column->addWidget(errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this);
    cancel->setObjectName(QStringLiteral("vendor.cancel"));
    // Dialog buttons are auto-default unless told otherwise, and Enter would then press Cancel
    // while it has the focus. Turned off, Enter goes to Save, the default button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    saveAction = makeButton(QStringLiteral("Save"), ButtonVariant::primary, false, this);
    saveAction->setObjectName(QStringLiteral("vendor.save"));
    saveAction->setDefault(true);
    connect(saveAction, &QPushButton::clicked, this, &VendorDialog::save);
    buttons->addWidget(saveAction);
    column->addLayout(buttons);

    // The fields are filled before they are connected, so these calls don't each run refresh. The
    // one call at the end sets the messages and the Save button, and needs all of them to exist.
    name->setText(QString::fromStdString(current.name));
    email->setText(current.email ? QString::fromStdString(*current.email) : QString());
    terms->setText(current.termsDays ? QString::number(*current.termsDays) : QString());
    is1099->setChecked(current.is1099);
    for (QLineEdit* field : {name, email, terms}) connect(field, &QLineEdit::textChanged, this, &VendorDialog::refresh);
    refresh();
}

bool VendorDialog::termsValid(const QString& text) { return text.isEmpty() || termsDays(text).has_value(); }

// Only the shape is checked: "a@b" passes, while "@b", "a@" and "a b@c" don't. An empty address is
// valid because the e-mail is optional.
bool VendorDialog::emailValid(const QString& text) {
    const QString address = trimmedBlanks(text);
    if (address.isEmpty()) return true;
    return address.contains(u'@') && !address.startsWith(u'@') && !address.endsWith(u'@') && !address.contains(u' ');
}

// Looks at the fields only. refresh and save test the saving flag themselves.
bool VendorDialog::canSave() const {
    return !trimmedBlanks(name->text()).isEmpty() && termsValid(terms->text()) && emailValid(email->text());
}

void VendorDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    name->setFocus(Qt::OtherFocusReason);
}

void VendorDialog::refresh() {
    emailMessage->setVisible(!emailValid(email->text()));
    termsMessage->setVisible(!termsValid(terms->text()));
    saveAction->setEnabled(!saving && canSave());
}

// failure starts as none, so the first message always counts as changed. The same message twice in
// a row is shown again but announced once.
void VendorDialog::fail(const QString& message) {
    const bool changed = failure != message;
    failure = message;
    errorLabel->setText(message);
    errorLabel->show();
    if (changed) announce(this, message);
}

void VendorDialog::save() {
    if (saving || !canSave()) return;
    // Starting from a copy of current keeps what the form doesn't show, such as the id and the
    // active state.
    Vendor next = current;
    next.name = name->text().toStdString();
    next.email = email->text().toStdString();
    next.termsDays = terms->text().isEmpty() ? std::nullopt : termsDays(terms->text());
    next.is1099 = is1099->isChecked();
    // Only a company that had a name is renamed, and only when the name itself changed.
    const QString renamed = name->text().trimmed();
    // Stays none when no rename is due. The comparison uses the trimmed name, so "Acme " typed
    // over "Acme" asks for no rename.
    std::optional<std::string> renaming;
    if (!original.empty() && renamed.toStdString() != original) renaming = renamed.toStdString();
    saving = true;
    refresh();
    // The first function runs on the library's worker, so it works on captured copies and doesn't
    // touch the dialog or its fields. The second one handles the outcome.
    AppTasks::shared().library(
        requests,
        [next, renaming, from = original](ImportStore& s) {
            Saved done;
            done.id = s.bookRecords().saveVendor(next);
            // The vendor stays saved when the rename fails: they are two transactions.
            if (renaming) try {
                    // The rename is addressed to the root that the old name resolves to, so it
                    // reaches the company even when the vendor carried one of its other names.
                    const EntityResolver resolver = s.entityNames().entityResolver();
                    s.entityNames().saveOrganizationName(*renaming, {resolver.rootOf(from)});
                } catch (...) {
                    done.renameFailure = std::current_exception();
                }
            return done;
        },
        [this, next](const Outcome<Saved>& outcome) {
            // Cleared before the outcome is looked at, so Save can be pressed again after either
            // kind of failure.
            saving = false;
            refresh();
            if (!outcome.ok()) return fail(userMessage(outcome.error()));
            // From here on the vendor is saved: a second Save updates it and tries the rename again.
            current = next;
            current.id = outcome.value().id;
            if (outcome.value().renameFailure) return fail(userMessage(outcome.value().renameFailure));
            // The callback and the signal come before accept, so both find the dialog still open
            // and vendor() already holding the stored id.
            if (saved) saved();
            emit saveFinished();
            accept();
        });
}

} // namespace qor

#include "moc_VendorDialog.cpp"
