/*
 * Shows one bill as a card with its facts, line items and payments, and lets the person mark it
 * paid or unpaid or record a check or cash payment. The contents are built once, in the
 * constructor, from a copy of the bill. Marking and recording both go through runBillChange, which
 * runs the write as a library task and answers with a failure text or none. That answer can come
 * after the detail or the sheet is gone, so callbacks hold copies and guarded pointers. Marking
 * also registers an undo step; recording does not.
 */
#include "accounting/payables/PayablesBillDetail.h"

#include "appcore/StoredDate.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "helpers/CalendarLogic.h"
#include "accounting/payables/CalendarReminders.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "accounting/ledgerkit/LedgerEntryForm.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PayablesTable.h"
#include "appearance/QorButtonStyle.h"
#include "controls/QorCard.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/Undo.h"

#include <base/Money.h>
#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/money/DueEventStore.h>
#include <base/PlainError.h>

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace qor {

namespace {

const QString saveFailure = QStringLiteral("Couldn't save that. Try again.");

QString money(std::int64_t cents) { return ledgerMoneyText(cents, false); }

QString shownDay(const std::optional<std::string>& day) {
    return payablesDisplayDate(day ? std::optional<QString>(QString::fromStdString(*day)) : std::nullopt);
}

QLabel* muted(const QString& text, QWidget* parent) {
    auto* label = new ToneLabel(text, appBodyFont(), &Theme::mutedForeground, parent);
    label->setWordWrap(true);
    return label;
}

// Takes over value by giving it a new parent, so the caller must not delete it. The accessible
// name holds only the label at this point, and callers that know the value's text replace it.
QWidget* fact(const QString& label, QWidget* value, QWidget* parent) {
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(muted(label, cell));
    value->setParent(cell);
    column->addWidget(value, 0, Qt::AlignLeft);
    cell->setAccessibleName(label);
    return cell;
}

// Names the cell with label and value together, so that a screen reader reads both as one phrase.
QWidget* factText(const QString& label, const QString& text, const QFont& font, QWidget* parent) {
    auto* value = new ToneLabel(text, font, &Theme::foreground, parent);
    auto* cell = fact(label, value, parent);
    cell->setAccessibleName(label + QStringLiteral(", ") + text);
    return cell;
}

// Moves the table from the parent it was made with into the new box, which owns it from then on.
QWidget* section(const QString& title, PayablesTable* table, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* heading = new ToneLabel(title, appFont(14, QFont::DemiBold), &Theme::foreground, box);
    heading->setAccessibleName(title);
    column->addWidget(heading);
    table->setParent(box);
    column->addWidget(table);
    return box;
}

// A row with fewer texts than columns gets empty cells, as QStringList::value returns an empty
// string past the end. The table is the model's parent because setModel takes no ownership. The
// constructor casts the model back to QStandardItemModel, so its type can't change here alone.
PayablesTable* plainTable(const std::vector<LedgerColumn>& columns, const std::vector<QStringList>& cells,
                          QWidget* parent) {
    auto* table = new PayablesTable(columns, false, parent);
    auto* model = new QStandardItemModel(static_cast<int>(cells.size()), static_cast<int>(columns.size()), table);
    for (int r = 0; r < static_cast<int>(cells.size()); ++r)
        for (int c = 0; c < static_cast<int>(columns.size()); ++c)
            model->setItem(r, c, new QStandardItem(cells[static_cast<std::size_t>(r)].value(c)));
    // Narrower than its columns, the table scrolls sideways within the detail.
    table->setModel(model);
    return table;
}

QString quantityText(const std::optional<double>& quantity) {
    if (!quantity) return QStringLiteral("\u2014");
    // Gives the shortest text that reads back as the same number, in the default locale's form, so
    // 2.5 doesn't gain trailing zeros.
    return QLocale().toString(*quantity, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Sets neither a text nor an accessible name; the caller must supply both.
QPushButton* makePlainButton(const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Object names hold dots, which a style sheet's id selector cannot name.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; "
                                         "text-align: left; min-height: 28px; }"));
    return button;
}

// The change runs as a library task, so it should capture values and touch no widget. On success
// done gets none and the reminders are refreshed; on failure it gets the text that the alert
// shows, so it need not show it again.
void runBillChange(QWidget* source, std::function<void(ImportStore&)> change,
                   std::function<void(const std::optional<QString>& failure)> done) {
    // Each change has its own owner, so that a second one never drops the first one's answer.
    auto* owner = new QObject(&AppTasks::shared());
    // Holds the window and not source itself, so the alert still has a place when the detail is
    // replaced during the write. If the window is gone too, the alert is left out, but done still
    // gets the failure.
    QPointer<QWidget> alertSource(source ? source->window() : nullptr);
    AppTasks::shared().library(
        owner, std::move(change), [owner, alertSource, done = std::move(done)](const Outcome<Done>& outcome) {
            // The owner belongs to AppTasks and not to source, so closing the detail doesn't lose
            // the answer. It is deleted later, and not at once, because its own callback is still
            // running.
            owner->deleteLater();
            std::optional<QString> failure;
            if (!outcome.ok()) {
                failure = QString::fromStdString(PlainError::report(outcome.error(), saveFailure.toStdString()));
                if (alertSource) presentLedgerAlert(alertSource, *failure);
            } else {
                CalendarReminders::refresh();
            }
            if (done) done(failure);
        });
}

// The order matters. Payment lines are already listed in the Payments table and need no sentence.
// settledBy is tested before settled because storedBills sets it only on settled bills, and the
// general sentence would otherwise hide the payment's description.
std::optional<QString> PayablesBillDetail::settledBySentence(const PayablesBill& bill) {
    if (!bill.payments.empty()) return std::nullopt;
    if (bill.dismissed) return QStringLiteral("Dismissed on the Calendar, so nothing is owed on it.");
    if (bill.settledBy) {
        QString text = QStringLiteral("Paid: \u201C") + QString::fromStdString(bill.settledBy->description) +
                       QStringLiteral("\u201D");
        const QString day = QString::fromStdString(bill.settledBy->date);
        // A day that can't be read drops out of the sentence, which then ends after the
        // description.
        if (storedDate(day).isValid())
            return text + QStringLiteral(", ") + payablesDisplayDate(day) + QStringLiteral(".");
        return text + QStringLiteral(".");
    }
    if (bill.settled) return QStringLiteral("Marked paid by you.");
    if (bill.receiptPaid) return QStringLiteral("Paid: a receipt you saved from this vendor matches it.");
    return std::nullopt;
}

QString PayablesBillDetail::noticeText(bool paid) {
    // The reminders are named only once something schedules them.
    if (paid)
        return CalendarReminders::schedules()
                   ? QStringLiteral("Marked paid. Its Calendar event is completed and its reminders are off.")
                   : QStringLiteral("Marked paid. Its Calendar event is completed.");
    return CalendarReminders::schedules()
               ? QStringLiteral("Marked unpaid. Its Calendar event is open again and its reminders are back.")
               : QStringLiteral("Marked unpaid. Its Calendar event is open again.");
}

// Adds the sections from top to bottom: header, facts, the sentence on how the bill was settled,
// items, payments. The last three appear only when the bill has something to show in them. Both
// callbacks may be empty and are tested before each call.
PayablesBillDetail::PayablesBillDetail(PayablesBill b, Open o, Noted n, QWidget* parent)
    : QWidget(parent), bill(std::move(b)), open(std::move(o)), noted(std::move(n)) {
    setObjectName(QStringLiteral("bills.detail"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QorCard(24, this);
    outer->addWidget(card);
    QVBoxLayout* column = card->content();
    column->setSpacing(16);
    const QString ref = QString::fromStdString(bill.ref);

    auto* header = new QHBoxLayout;
    auto* title = new ToneLabel(ref, appFont(16, QFont::DemiBold), &Theme::foreground, card);
    title->setAccessibleName(ref);
    title->setMiddleElided(true);
    header->addWidget(title, 1);
    // Without an event day there is no key to save a state under, so neither Record Payment nor
    // the mark button is offered.
    if (bill.eventDay()) {
        // Recording needs an amount still owed and an event that can take it. A credit with a
        // balance of -2500 therefore gets Mark Paid but not Record Payment.
        if (bill.isUnpaid() && !bill.dismissed && bill.balanceCents() > 0 && bill.recordable) {
            record = makeButton(QStringLiteral("Record Payment\u2026"), ButtonVariant::outline, true, card);
            record->setObjectName(QStringLiteral("bill.record"));
            connect(record, &QPushButton::clicked, this, &PayablesBillDetail::openPaymentSheet);
            header->addWidget(record);
        }
        // A dismissed bill that isn't fully covered counts as unpaid here, so it offers Mark Paid.
        const QString markTitle = bill.isUnpaid() ? QStringLiteral("Mark Paid") : QStringLiteral("Mark Unpaid");
        mark = makeButton(markTitle, ButtonVariant::outline, true, card);
        mark->setObjectName(QStringLiteral("bill.mark"));
        mark->setAccessibleName(markTitle + QStringLiteral(", ") + ref);
        connect(mark, &QPushButton::clicked, this, &PayablesBillDetail::markPaidOrUnpaid);
        header->addWidget(mark);
    }
    openDocument = makeButton(QStringLiteral("Open Document"), ButtonVariant::outline, true, card);
    openDocument->setObjectName(QStringLiteral("bill.open"));
    openDocument->setAccessibleName(QStringLiteral("Open Document, ") + ref);
    connect(openDocument, &QPushButton::clicked, this, [this] {
        if (open) open(bill.id);
    });
    header->addWidget(openDocument);
    column->addLayout(header);

    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(12);
    facts->setVerticalSpacing(12);
    const std::int64_t tax = bill.printedTaxCents.value_or(0);
    const QFont strong = appFont(14, QFont::DemiBold);
    // A total of 10800 with 800 of tax gives 10000. Without a printed tax the subtotal equals the
    // total, which also stands in when the subtraction fails.
    const std::int64_t subtotal = Money::orElse(bill.totalCents, [&] { return Money::subtract(bill.totalCents, tax); });
    QList<QWidget*> cells = {
        factText(QStringLiteral("Vendor"), QString::fromStdString(bill.vendor), appLabelFont(), card),
        factText(QStringLiteral("Bill Date"), shownDay(bill.date), appBodyFont(), card),
        factText(QStringLiteral("Due Date"), shownDay(bill.dueDay()), appBodyFont(), card),
        fact(QStringLiteral("Status"), makePayablesBadge(bill.statusText(), bill.statusTint()), card),
        factText(QStringLiteral("Subtotal"), money(subtotal), appBodyFont(), card),
        factText(QStringLiteral("Tax"), money(tax), appBodyFont(), card),
        factText(QStringLiteral("Total"), money(bill.totalCents), strong, card),
        factText(QStringLiteral("Balance Due"), money(bill.balanceCents()), strong, card),
    };
    // The Status cell is made by fact around a badge and so lacks its value in the name. The index
    // 3 is its place in the list above and must follow if the cells are reordered.
    cells[3]->setAccessibleName(QStringLiteral("Status, ") + bill.statusText());
    // Lays the eight cells out in two rows of four: index 5, Tax, lands in row 1, column 1.
    for (int i = 0; i < cells.size(); ++i) facts->addWidget(cells[i], i / 4, i % 4, Qt::AlignTop | Qt::AlignLeft);
    for (int c = 0; c < 4; ++c) {
        facts->setColumnStretch(c, 1);
        facts->setColumnMinimumWidth(c, 10);
    }
    column->addLayout(facts);

    if (const auto sentence = settledBySentence(bill)) {
        auto* settledBy = muted(*sentence, card);
        settledBy->setObjectName(QStringLiteral("bill.settledBy"));
        column->addWidget(settledBy);
    }

    if (!bill.items.empty()) {
        const std::vector<LedgerColumn> columns = {
            {QStringLiteral("Category"), std::nullopt, std::nullopt, false, false},
            {QStringLiteral("Description"), std::nullopt, std::nullopt, false, false},
            {QStringLiteral("Qty"), 64, std::nullopt, true, false},
            {QStringLiteral("Unit Price"), 144, std::nullopt, true, false},
            {QStringLiteral("Amount"), 144, std::nullopt, true, false},
        };
        std::vector<QStringList> rows;
        // An item without a category takes the bill's, and a dash stands where both are missing.
        for (const CardItem& item : bill.items)
            rows.push_back({QString::fromStdString(item.category.value_or(bill.category.value_or("\u2014"))),
                            QString::fromStdString(item.description), quantityText(item.quantity),
                            money(unitCents(item)), money(item.cents)});
        items = plainTable(columns, rows, card);
        items->setObjectName(QStringLiteral("bill.items"));
        auto* model = static_cast<QStandardItemModel*>(items->model());
        for (int r = 0; r < model->rowCount(); ++r) {
            // Columns are addressed by number: 1 is Description and 4 is Amount. A column added
            // before them shifts both.
            model->item(r, 1)->setForeground(Theme::mutedForeground());
            model->item(r, 4)->setFont(appLabelFont());
        }
        column->addWidget(section(QStringLiteral("Line Items"), items, card));
    }

    if (!bill.payments.empty() || bill.recorded) {
        const std::vector<LedgerColumn> columns = {
            {QStringLiteral("Date"), std::nullopt, std::nullopt, false, false},
            {QStringLiteral("Found In"), std::nullopt, std::nullopt, false, false},
            {QStringLiteral("Reference"), std::nullopt, std::nullopt, false, false},
            {QStringLiteral("Amount"), 144, std::nullopt, true, false},
        };
        std::vector<QStringList> rows;
        // A line with an importID comes from a bank file and shows its name as plain text. A
        // statement line leaves the cell empty because a link is laid over it below.
        for (const StatementMatch& payment : bill.payments)
            rows.push_back({shownDay(payment.date),
                            payment.importID ? QStringLiteral("Bank file") : QStringLiteral("Statement"),
                            payment.importID ? QString::fromStdString(payment.name) : QString(), money(payment.cents)});
        // The recorded payment must come after the lines: the link loop below takes table row r to
        // be bill.payments[r].
        if (bill.recorded)
            rows.push_back({shownDay(bill.recorded->date), QStringLiteral("Recorded by you"),
                            QStringLiteral("Check or cash"), money(bill.recorded->cents)});
        payments = plainTable(columns, rows, card);
        payments->setObjectName(QStringLiteral("bill.payments"));
        auto* model = static_cast<QStandardItemModel*>(payments->model());
        for (int r = 0; r < model->rowCount(); ++r) model->item(r, 3)->setFont(appLabelFont());
        // Runs over the lines and not over all rows, which leaves out the recorded payment's row.
        for (int r = 0; r < static_cast<int>(bill.payments.size()); ++r) {
            const StatementMatch& payment = bill.payments[static_cast<std::size_t>(r)];
            if (payment.importID) continue;
            const QString name = QString::fromStdString(payment.name);
            // The holder fills the cell and the stretch takes the spare width, so only the link
            // itself reacts to a click and not the whole cell.
            auto* holder = new QWidget(payments);
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(16, 0, 16, 0);
            auto* link = makePlainButton(QStringLiteral("bill.statement"), holder);
            auto* linkRow = new QHBoxLayout(link);
            linkRow->setContentsMargins(0, 0, 0, 0);
            auto* linkText = new ToneLabel(name, appBodyFont(), &Theme::accent, link);
            linkText->setMiddleElided(true);
            // Lets the mouse through to the button beneath, which handles the click.
            linkText->setAttribute(Qt::WA_TransparentForMouseEvents);
            linkRow->addWidget(linkText);
            // The button has no text of its own, as the name is drawn by the label inside it, so a
            // screen reader needs this.
            link->setAccessibleName(name);
            link->setToolTip(QStringLiteral("Open ") + name);
            connect(link, &QPushButton::clicked, this, [this, id = payment.documentID] {
                if (open) open(id);
            });
            row->addWidget(link);
            row->addStretch(1);
            // The view takes ownership of holder. An index widget belongs to the view's current
            // model, so the table must have its model before this loop.
            payments->setIndexWidget(model->index(r, 2), holder);
        }
        column->addWidget(section(QStringLiteral("Payments"), payments, card));
    }
}

// Copies all that the answer and the undo step need before the write starts, since the detail may
// be gone when they run. The direction comes from the shown bill: unpaid is marked paid, paid is
// marked unpaid.
void PayablesBillDetail::markPaidOrUnpaid() {
    const auto day = bill.eventDay();
    if (!day) return;
    const bool paid = bill.isUnpaid();
    const std::int64_t id = bill.id;
    const std::string key = *day;
    const BillNotice notice{id, noticeText(paid)};
    const Noted notify = noted;
    // Marked paid, the bill's balance is what was paid, on the day it is marked. Undoing Mark Paid
    // reopens the bill with what was recorded on it by hand.
    const PaidAmount rest{std::max<std::int64_t>(0, bill.balanceCents()),
                          calendarDayString(QDateTime::currentDateTime()).toStdString()};
    // Builds the write for either direction. The undoing flag matters only when marking unpaid:
    // undo goes through reopenBill, while the button calls markBillPaid. The amount and day in
    // rest are fixed at the first press, so a redo saves the same ones: with 4000 recorded on a
    // total of 10000, rest is 6000.
    const auto set = [id, key, rest](bool markPaid, bool undoing) {
        return [id, key, rest, markPaid, undoing](ImportStore& s) {
            if (!markPaid && undoing)
                reopenBill(s, id, key);
            else
                s.dueEvents().markBillPaid(markPaid, id, key, rest);
        };
    };
    QPointer<QWidget> window(this->window());
    QPointer<PayablesBillDetail> self(this);
    // Stays off until the answer comes, so a second press can't queue the same change again.
    mark->setEnabled(false);
    runBillChange(
        this, set(paid, false), [self, window, set, paid, notice, notify](const std::optional<QString>& failure) {
            // The button comes back and markFinished is sent on failure as well, so the person can
            // try again.
            if (self) {
                self->mark->setEnabled(true);
                emit self->markFinished();
            }
            // After a failure nothing was changed, so there is nothing to announce or undo. After
            // a success the steps below run even if the detail itself is gone.
            if (failure) return;
            if (notify) notify(notice);
            if (window) announce(window, notice.text);
            // Undo runs the opposite change and clears the notice; redo repeats the first change
            // and brings it back. With paid true, undo calls set(false, true) and so reopens the
            // bill. Both steps use the window as their source, as the detail may have been
            // replaced by then, and neither registers a further step.
            UndoStep::registerStep(
                paid ? QStringLiteral("Mark Paid") : QStringLiteral("Mark Unpaid"),
                [window, set, paid, notify] {
                    runBillChange(window, set(!paid, true), [notify](const std::optional<QString>& f) {
                        if (!f && notify) notify(std::nullopt);
                    });
                },
                [window, set, paid, notice, notify] {
                    runBillChange(window, set(paid, false), [notice, notify](const std::optional<QString>& f) {
                        if (!f && notify) notify(notice);
                    });
                },
                undoManager(window));
        });
}

void PayablesBillDetail::openPaymentSheet() {
    // Allows one sheet at a time. The pointer has to be null again once closing has deleted the
    // dialog, or the button would do nothing from then on.
    if (sheet) return;
    sheet = new BillPaymentSheet(bill, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once and doesn't wait for the sheet; the sheet saves and closes by itself.
    sheet->open();
}

// Works on its own copy of the bill. The amount starts as the whole balance, so saving it
// unchanged marks the bill paid, while a smaller amount becomes a part payment in
// recordBillPayment.
BillPaymentSheet::BillPaymentSheet(PayablesBill b, QWidget* parent) : QDialog(parent), bill(std::move(b)) {
    setObjectName(QStringLiteral("bill.paymentSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(400);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Record Payment"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* title =
        new ToneLabel(QStringLiteral("Record Payment"), appFont(18, QFont::DemiBold), &Theme::foreground, this);
    title->setAccessibleName(title->text());
    column->addWidget(title);
    auto* explanation = muted(QStringLiteral("A payment on ") + QString::fromStdString(bill.ref) +
                                  QStringLiteral(" that no statement or bank file shows, such as a check or cash. ") +
                                  money(bill.balanceCents()) + QStringLiteral(" is owed."),
                              this);
    explanation->setObjectName(QStringLiteral("bill.paymentExplanation"));
    column->addWidget(explanation);
    const std::string code = HomeCurrency::cachedCode();
    auto* amountBox = new PayablesTextField(
        QStringLiteral("Amount"), QString::fromStdString(HomeCurrency::plainAmountText(0, code)), appLabelFont(), this);
    amount = amountBox->field();
    amount->setObjectName(QStringLiteral("bill.paymentAmount"));
    amount->setText(QString::fromStdString(HomeCurrency::plainAmountText(bill.balanceCents(), code)));
    column->addWidget(amountBox);
    date = new PayablesDateField(QStringLiteral("Paid On"), 176, std::nullopt, std::nullopt, this);
    date->setDate(QDate::currentDate());
    column->addWidget(date, 0, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this);
    // Buttons in a dialog take the Enter key when focused unless this is off; without it, Enter on
    // Cancel would close the sheet and not save.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    save = makeButton(QStringLiteral("Save"), ButtonVariant::primary, false, this);
    save->setObjectName(QStringLiteral("bill.paymentSave"));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &BillPaymentSheet::store);
    buttons->addWidget(save);
    column->addLayout(buttons);
    // Includes saving, so that editing the amount during a write doesn't turn Save on again.
    const auto refresh = [this] { save->setEnabled(!saving && validAmount().has_value()); };
    connect(amount, &QLineEdit::textChanged, this, refresh);
    // The first text was set before the signal was connected, so the button's state needs this
    // call.
    refresh();
    amount->selectAll();
    amount->setFocus();
}

// None for text that ledgerCents can't read and for zero or less, in line with recordBillPayment,
// which does nothing below 1 cent.
std::optional<std::int64_t> BillPaymentSheet::validAmount() const {
    const auto cents = ledgerCents(amount->text());
    if (!cents || *cents <= 0) return std::nullopt;
    return cents;
}

void BillPaymentSheet::store() {
    const auto cents = validAmount();
    // Guards the write itself and not just the button, so a second call during a write does
    // nothing.
    if (!cents || saving) return;
    saving = true;
    save->setEnabled(false);
    // Noon exists on every chosen day, while midnight is skipped in some time zones when the
    // clocks go forward.
    const std::string day = calendarDayString(QDateTime(date->date(), QTime(12, 0))).toStdString();
    QPointer<BillPaymentSheet> self(this);
    // The change holds its own copy of the bill, as the sheet may be closed before the write runs.
    // Whether it marked the bill paid or recorded a part is not passed on, since the sheet closes
    // the same way for both. An error thrown by recordBillPayment comes back as the failure.
    runBillChange(
        this, [bill = bill, cents = *cents, day](ImportStore& s) { recordBillPayment(bill, cents, day, s); },
        [self](const std::optional<QString>& failure) {
            if (!self) return;
            // Cleared before Save is set, so that after a failure the sheet stays open with its
            // amount and can be saved again.
            self->saving = false;
            self->save->setEnabled(self->validAmount().has_value());
            // Sent before accept, which closes the sheet and, with WA_DeleteOnClose, leads to its
            // deletion.
            emit self->saveFinished(!failure);
            if (!failure) self->accept();
        });
}

} // namespace qor

#include "moc_PayablesBillDetail.cpp"
