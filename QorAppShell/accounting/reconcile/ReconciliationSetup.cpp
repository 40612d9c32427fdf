/*
 * Shows the form that starts a reconciliation and keeps it in step with a ReconcileForm that its
 * caller owns. Edits in the widgets are written straight into that form; a balance, account or
 * type change then runs refresh(), which works out from the form what is shown, which message
 * stands and whether the start button is enabled. start() copies the values and passes them to the
 * store through AppTasks. The outcome comes back in a callback, which either keeps the error and
 * emits startFailed or calls started with a notice.
 */
#include "accounting/reconcile/ReconciliationSetup.h"

#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include "helpers/CalendarLogic.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"
#include "controls/QorCard.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"

#include <bank/BankCSV.h>
#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/books/ReconciliationStore.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {
namespace {

// Other white space, such as a line break, is kept and reaches the amount parser. The second loop
// stops at start, so a text of blanks alone gives an empty string and no negative length. For "
// 5\t" start is 1 and end is 2, which leaves "5".
QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// A missing amount gives an empty text, which balanceCents() later reads back as 0.
QString plainAmount(const std::optional<std::int64_t>& cents) {
    if (!cents) return {};
    return QString::fromStdString(HomeCurrency::plainAmountText(*cents, HomeCurrency::code()));
}

// An unreadable day gives a null QDate, so callers test isValid() before they replace a default.
QDate readDay(const QString& text) {
    const auto day = calendarDate(text);
    return day ? day->date() : QDate();
}

// Adding the control to the cell's layout makes the cell its parent. Hiding or retiring the cell
// therefore takes the caption and the control together, which refresh() and fillAccounts() rely
// on.
QWidget* labelled(const QString& title, QWidget* control, QWidget* parent) {
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new QLabel(title, cell);
    label->setFont(appLabelFont());
    column->addWidget(label);
    column->addWidget(control);
    return cell;
}

} // namespace

// periodStartChosen stays false here, so the first statement date that is picked may still move
// the period start.
ReconcileForm ReconcileForm::manual(const QDate& today) {
    ReconcileForm form;
    const auto [first, last] = currentMonthRange(today.startOfDay());
    form.periodStart = first.date();
    form.statementDate = last.date();
    return form;
}

// Begins with manual(), so a day that cannot be read from the period leaves the current month's
// date in place.
ReconcileForm ReconcileForm::fromPeriod(const ReconciliationPeriod& period, std::optional<std::int64_t> account,
                                        const std::vector<LedgerAccount>& accounts, const QDate& today) {
    ReconcileForm form = manual(today);
    form.account = account;
    form.statement = period.id;
    form.unposted = !account;
    // The account's type decides which list the form opens on, so that the account is among those
    // offered. Without an account, or with one that is not in the list, card stays false.
    for (const LedgerAccount& a : accounts)
        if (account && a.id == *account) {
            form.card = a.type == AccountType::liability;
            break;
        }
    // A start read from the statement counts as chosen, so a later statement date on or after it
    // leaves it alone.
    if (const QDate start = readDay(period.start); start.isValid()) {
        form.periodStart = start;
        form.periodStartChosen = true;
    }
    if (const QDate end = readDay(period.end); end.isValid()) form.statementDate = end;
    form.beginning = plainAmount(period.openingCents);
    form.ending = plainAmount(period.closingCents);
    return form;
}

// The unposted case comes first because it is the narrower form of a missing account and needs its
// own advice. Once an account is chosen, the unposted flag no longer matters.
std::optional<QString> ReconcileForm::problem() const {
    if (!account && unposted)
        return QStringLiteral("This statement\u2019s account joins the books once its transactions are categorized "
                              "and posted. Categorize them on Transactions and press Post to Books, or choose an "
                              "account.");
    if (!account) return QStringLiteral("Choose an account.");
    // The test is for a missing value and not for zero: a blank field gives a present 0 and
    // passes.
    if (!balanceCents(beginning) || !balanceCents(ending))
        return QStringLiteral("Balances are amounts, such as 1,234.56.");
    return std::nullopt;
}

// Suppose 2025-03-05 was chosen as the start. The statement date 2025-03-31 keeps it; 2025-02-28
// lies before it, so the start becomes 2025-02-01 and follows later dates again. An invalid date
// is stored but leaves the start as it was.
void ReconcileForm::setStatementDate(const QDate& date) {
    statementDate = date;
    if (!date.isValid() || (periodStartChosen && periodStart.isValid() && periodStart <= date)) return;
    periodStart = monthStartBefore(date);
    periodStartChosen = false;
}

// 2025-04-30 gives 2025-04-01, and 2025-05-15 gives 2025-04-16. addMonths() shortens to the last
// day of a shorter month, so 2025-03-30 goes to 2025-02-28 and then to 2025-03-01.
QDate ReconcileForm::monthStartBefore(const QDate& statementDate) {
    if (statementDate.day() == statementDate.daysInMonth())
        return QDate(statementDate.year(), statementDate.month(), 1);
    return statementDate.addMonths(-1).addDays(1);
}

std::optional<std::int64_t> balanceCents(const QString& text) {
    const QString trimmed = trimmedSpacesAndTabs(text);
    if (trimmed.isEmpty()) return 0;
    return BankCSV::parseCents(trimmed.toStdString(), HomeCurrency::minorUnitsPerUnit(), false);
}

// The split is on liability alone: with card false, active accounts of all other types in the
// given list are offered. The order of the list is kept.
std::vector<LedgerAccount> ReconciliationSetup::pickerAccounts(const std::vector<LedgerAccount>& accounts, bool card) {
    std::vector<LedgerAccount> offered;
    for (const LedgerAccount& account : accounts)
        if (account.active && (account.type == AccountType::liability) == card) offered.push_back(account);
    return offered;
}

// The form is held by pointer and written to on each edit, so it must outlive this widget.
ReconciliationSetup::ReconciliationSetup(ReconciliationData d, ReconcileForm* f, Started s, QWidget* parent)
    : QWidget(parent), data(std::move(d)), form(f), started(std::move(s)) {
    setObjectName(QStringLiteral("reconcile.setup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QorCard(24, this);
    outer->addWidget(card);
    QVBoxLayout* column = card->content();
    column->setSpacing(16);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    column->addLayout(grid);

    type = new PopupSelect(
        QStringLiteral("Account Type"), std::nullopt,
        {{QStringLiteral("bank"), QStringLiteral("Bank")}, {QStringLiteral("card"), QStringLiteral("Credit Card")}},
        form->card ? QStringLiteral("card") : QStringLiteral("bank"), std::nullopt, 40, card);
    connect(type, &PopupSelect::selected, this, [this](const QString& value) { chooseType(value == "card"); });
    grid->addWidget(labelled(QStringLiteral("Account Type"), type, card), 0, 0);
    // The member has no initial value, and fillAccounts() takes a non-null pointer for an old
    // select to retire.
    account = nullptr;
    auto* accountCell = new QWidget(card);
    // fillAccounts() looks the cell up by this name, so the two must stay the same.
    accountCell->setObjectName(QStringLiteral("reconcile.accountCell"));
    new QVBoxLayout(accountCell);
    accountCell->layout()->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(accountCell, 0, 1);

    statementDate = new PayablesDateField(QStringLiteral("Statement Date"), 176, std::nullopt, std::nullopt, card);
    statementDate->setObjectName(QStringLiteral("reconcile.statementDate"));
    statementDate->setDate(form->statementDate);
    // The handler uses periodStart, which is created further down. The first date is therefore set
    // before this connection is made.
    connect(statementDate, &PayablesDateField::dateChanged, this, [this](const QDate& date) {
        form->setStatementDate(date);
        if (periodStart->date() == form->periodStart) return;
        // Moving the period start sets off its own handler, which would mark the date as chosen
        // and stop it from following the next statement date. The flag tells that handler that the
        // form made the move.
        following = true;
        periodStart->setDate(form->periodStart);
        following = false;
    });
    grid->addWidget(statementDate, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    const QString zero = plainAmount(0);
    auto* endingField = new PayablesTextField(QStringLiteral("Ending Balance"), zero, appLabelFont(), card);
    ending = endingField->field();
    ending->setObjectName(QStringLiteral("reconcile.ending"));
    ending->setText(form->ending);
    // textEdited is sent for typing and not for setText(), so filling the field from the form does
    // not come back here.
    connect(ending, &QLineEdit::textEdited, this, [this](const QString& text) {
        form->ending = text;
        refresh();
    });
    grid->addWidget(endingField, 1, 1);

    auto* beginningField = new PayablesTextField(QStringLiteral("Beginning Balance"), zero, appLabelFont(), card);
    beginning = beginningField->field();
    beginning->setObjectName(QStringLiteral("reconcile.beginning"));
    beginning->setText(form->beginning);
    connect(beginning, &QLineEdit::textEdited, this, [this](const QString& text) {
        form->beginning = text;
        refresh();
    });
    beginningCell = beginningField;
    grid->addWidget(beginningField, 2, 0);
    lastEnding = new QLabel(card);
    lastEnding->setObjectName(QStringLiteral("reconcile.lastEnding"));
    lastEnding->setFont(appBodyFont());
    lastEnding->setMinimumHeight(40);
    lastEndingCell = labelled(QStringLiteral("Beginning Balance"), lastEnding, card);
    lastEndingCell->setToolTip(QStringLiteral("Where this account\u2019s last reconciliation ended"));
    // Shares its grid place with the editable beginning balance; refresh() shows one of the two
    // and hides the other.
    grid->addWidget(lastEndingCell, 2, 0);
    periodStart = new PayablesDateField(QStringLiteral("Period Start"), 176, std::nullopt, std::nullopt, card);
    periodStart->setObjectName(QStringLiteral("reconcile.periodStart"));
    // Set before the handler is connected, since otherwise opening the form would already count as
    // choosing a period start.
    periodStart->setDate(form->periodStart);
    connect(periodStart, &PayablesDateField::dateChanged, this, [this](const QDate& date) {
        form->periodStart = date;
        if (!following) form->periodStartChosen = true;
    });
    grid->addWidget(periodStart, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* messageRow = new QHBoxLayout;
    messageRow->setSpacing(12);
    messageLabel = new QLabel(card);
    messageLabel->setObjectName(QStringLiteral("reconcile.message"));
    messageLabel->setFont(appBodyFont());
    messageLabel->setWordWrap(true);
    messageRow->addWidget(messageLabel, 1);
    auto* link = new LedgerTabLink(AccountingTab::transactions, std::nullopt, card);
    link->setText(QStringLiteral("Go to Transactions"));
    styleButton(link, ButtonVariant::outline, false);
    transactionsLink = link;
    messageRow->addWidget(link, 0);
    column->addLayout(messageRow);

    startAction = makeButton(QStringLiteral("Start Reconciliation"), ButtonVariant::primary, false, card);
    startAction->setObjectName(QStringLiteral("reconcile.start"));
    startAction->setDefault(true);
    connect(startAction, &QPushButton::clicked, this, &ReconciliationSetup::start);
    column->addWidget(startAction, 0, Qt::AlignRight);
    // Return may reach both this handler and keyPressEvent(). Both check the button, which start()
    // disables at once, so one key press starts once.
    for (QLineEdit* field : {ending, beginning})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (startAction->isEnabled()) start();
        });
    // Has to come last, because it ends in refresh(), which uses the widgets made above.
    fillAccounts();
}

void ReconciliationSetup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ending->setFocus(Qt::OtherFocusReason);
}

void ReconciliationSetup::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && startAction->isEnabled()) {
        start();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Picking the same type again keeps the account. A real change clears it, as its id belongs to the
// other type's list.
void ReconciliationSetup::chooseType(bool card) {
    if (card == form->card) return;
    form->card = card;
    form->account.reset();
    fillAccounts();
}

void ReconciliationSetup::fillAccounts() {
    auto* cell = findChild<QWidget*>(QStringLiteral("reconcile.accountCell"));
    // Item 0 is the labelled cell around the select, so the old caption goes with it. The next
    // call takes item 0 again, so the layout must hold just the current cell.
    if (account) retireWidget(cell->layout()->itemAt(0)->widget());
    std::vector<PopupOption> options;
    for (const LedgerAccount& a : pickerAccounts(data.accounts, form->card))
        options.push_back({QString::number(a.id), QString::fromStdString(a.code + " \u00B7 " + a.name)});
    account = new PopupSelect(QStringLiteral("Select account"), QStringLiteral("Account"), options,
                              form->account ? QString::number(*form->account) : QString(), std::nullopt, 40, cell);
    account->setObjectName(QStringLiteral("reconcile.account"));
    connect(account, &PopupSelect::selected, this, [this](const QString& value) {
        form->account = value.toLongLong();
        refresh();
    });
    cell->layout()->addWidget(labelled(QStringLiteral("Account"), account, cell));
    refresh();
}

// A failed start's error comes before the form's own problem and stays until a later start
// succeeds.
QString ReconciliationSetup::message() const {
    if (error) return *error;
    return form->problem().value_or(QString());
}

// An account with an earlier reconciliation carries on from its ending balance, so that figure is
// shown as text and the beginning and period start fields are hidden.
void ReconciliationSetup::refresh() {
    const std::optional<std::int64_t> last = data.lastEndingCents(form->account);
    beginningCell->setVisible(!last);
    periodStart->setVisible(!last);
    lastEndingCell->setVisible(last.has_value());
    if (last) lastEnding->setText(ledgerMoneyText(*last, false));
    const QString text = message();
    messageLabel->setText(text);
    messageLabel->setVisible(!text.isEmpty());
    keepTextTone(messageLabel, error ? Theme::Color::destructive : Theme::Color::mutedForeground);
    transactionsLink->setVisible(!error && !form->account && form->unposted);
    // An error from the store does not count here, so a failed start can be tried again with the
    // same values.
    startAction->setEnabled(!form->problem());
}

// The work gets copies of the values and no pointer to this widget, so edits made while it runs do
// not change what is stored.
void ReconciliationSetup::start() {
    if (!form->account) return;
    const std::int64_t accountID = *form->account;
    const std::string start = form->periodStart.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const std::string end = form->statementDate.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const std::int64_t opening = balanceCents(form->beginning).value_or(0);
    const std::int64_t closing = balanceCents(form->ending).value_or(0);
    const std::optional<std::int64_t> statement = form->statement;
    // Blocks a second start while the first is under way; both outcomes run refresh(), which sets
    // the button again.
    startAction->setEnabled(false);
    AppTasks::shared().library(
        this,
        [accountID, start, end, opening, closing, statement](ImportStore& s) {
            return s.reconciling().startReconciliation(accountID, start, end, opening, closing, statement);
        },
        [this, accountID](const Outcome<std::int64_t>& outcome) {
            if (!outcome.ok()) {
                error = userMessage(outcome.error());
                refresh();
                emit startFailed(*error);
                return;
            }
            error.reset();
            refresh();
            started(QStringLiteral("Started reconciling ") + data.accountName(accountID) + QStringLiteral("."));
        });
}

} // namespace qor

#include "moc_ReconciliationSetup.cpp"
