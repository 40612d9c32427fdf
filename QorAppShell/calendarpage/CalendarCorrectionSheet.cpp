/*
 * Reads a document through the model, puts its card's values into editable fields and sends back
 * the ones that differ. load() clears the sheet and asks for the document; the answer runs fill()
 * and then refresh(), which decides what is visible. changes() compares the fields with the loaded
 * card and is the single test behind both the Save button and save(). Until a card has arrived it
 * returns nothing, so Save stays off.
 */
#include "calendarpage/CalendarCorrectionSheet.h"

#include "appcore/LedgerText.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/TextHelpers.h"
#include "calendarpage/CalendarEventSheet.h"
#include "calendarpage/CalendarFormFields.h"
#include "calendarpage/CalendarPageModel.h"
#include "controls/ToneLabel.h"

#include <base/HomeCurrency.h>
#include <bank/BankCSV.h>
#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// Text for the edit field, in the form a person would type; the "Read as" line uses
// ledgerMoneyText instead.
QString plainAmount(std::int64_t cents) {
    return QString::fromStdString(HomeCurrency::plainAmountText(cents, HomeCurrency::cachedCode()));
}

// Letters can be encoded in two ways, such as "é" as one character or as "e" with a combining
// accent. Comparing the composed forms keeps such a difference from counting as a correction.
bool sameText(const QString& a, const QString& b) {
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

QString readValueText(const SQLValue& value, CardField field) {
    // A total is held as an integer of cents, the other fields as text, so the field decides how
    // the value is read. A value that is absent shows as a dash; an empty payee text is shown as
    // it is.
    if (field == CardField::total) {
        if (const auto cents = value.intValue()) return ledgerMoneyText(*cents, false);
        return QStringLiteral("\u2014");
    }
    const auto text = value.textValue();
    if (!text) return QStringLiteral("\u2014");
    if (field == CardField::payee) return QString::fromStdString(*text);
    return payablesDisplayDate(QString::fromStdString(*text));
}

CalendarCorrectionSheet::CalendarCorrectionSheet(CalendarPageModel* model, const CalendarEvent& event, QWidget* parent)
    : QDialog(parent), model(model), event(event) {
    setObjectName(QStringLiteral("calendar.correction"));
    setWindowTitle(QStringLiteral("Correct ") + QString::fromStdString(event.title));
    setFixedWidth(448);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* title = new QLabel(windowTitle(), this);
    title->setFont(appFont(18, QFont::DemiBold));
    markAccessibleHeading(title);
    column->addWidget(title);
    auto* explanation = new ToneLabel(
        QStringLiteral("Your corrections show everywhere and stay when the document is read again."), appCaptionFont(),
        [] { return Theme::mutedForeground(); }, this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    loading = new QLabel(QStringLiteral("Loading\u2026"), this);
    loading->setAccessibleName(QStringLiteral("Loading"));
    column->addWidget(loading);
    failure = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::destructiveText(); }, this);
    failure->setWordWrap(true);
    column->addWidget(failure);
    retry = new QPushButton(QStringLiteral("Try Again"), this);
    connect(retry, &QPushButton::clicked, this, &CalendarCorrectionSheet::load);
    column->addWidget(retry, 0, Qt::AlignLeft);

    fields = new QWidget(this);
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(12);
    // Sets the given member to a new column inside a labelled holder. The column is kept because
    // fill() later adds the "Read as" row under the field.
    const auto labeled = [&](const QString& label, QVBoxLayout*& inner) {
        auto* holder = new QWidget(fields);
        inner = new QVBoxLayout(holder);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(4);
        fieldColumn->addWidget(calendarLabeled(label, holder, fields));
    };
    // An expiry has no total. amount, amountHint and totalColumn then stay null, so code that uses
    // them has to test for that first.
    if (!event.expiry) {
        labeled(QStringLiteral("Total"), totalColumn);
        amount = new QLineEdit(fields);
        amount->setPlaceholderText(QStringLiteral("0.00"));
        amount->setAccessibleName(QStringLiteral("Total"));
        connect(amount, &QLineEdit::textChanged, this, &CalendarCorrectionSheet::refresh);
        totalColumn->addWidget(amount);
        amountHint = new ToneLabel(
            CalendarEventSheet::amountHint, appCaptionFont(), [] { return Theme::destructiveText(); }, fields);
        totalColumn->addWidget(amountHint);
    }
    labeled(QStringLiteral("Payee"), payeeColumn);
    payee = new QLineEdit(fields);
    payee->setAccessibleName(QStringLiteral("Payee"));
    connect(payee, &QLineEdit::textChanged, this, &CalendarCorrectionSheet::refresh);
    payeeColumn->addWidget(payee);
    const QString dayLabel = event.expiry ? QStringLiteral("Expires") : QStringLiteral("Due date");
    labeled(dayLabel, dayColumn);
    day = new CalendarDateField(dayLabel, fields);
    connect(day, &CalendarDateField::isoChanged, this, &CalendarCorrectionSheet::refresh);
    dayColumn->addWidget(day);
    column->addWidget(fields);

    QHBoxLayout* buttons = nullptr;
    std::tie(buttons, saveButton_) = calendarSheetButtons(this, QStringLiteral("Save"));
    connect(saveButton_, &QPushButton::clicked, this, &CalendarCorrectionSheet::save);
    column->addLayout(buttons);
    // Comes last because load() calls refresh() at once, and that touches the fields, the hint and
    // the Save button.
    load();
}

void CalendarCorrectionSheet::load() {
    // Both the detail and the failure text must be empty before refresh(), as that is the state in
    // which it shows "Loading…" and hides the fields. Try Again comes through here too.
    detail.reset();
    failure->clear();
    refresh();
    // The answer may come after the sheet is gone; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<CalendarCorrectionSheet> self(this);
    model->readDocument(&loads, event.id, [self](const std::optional<DocumentDetail>& read, const QString& message) {
        if (!self) return;
        self->detail = read;
        self->failure->setText(message);
        // Filling comes before refresh(), which compares the fields with the card. Each setText()
        // in fill() already triggers a refresh with the fields half filled, and the last one
        // settles the result.
        if (read && read->card) self->fill();
        self->refresh();
        // The fields came in after the sheet took its size: it grows to hold them whole.
        self->adjustSize();
    });
}

// The one place that picks between expiry and due date on the card, so fill() and changes()
// compare the same day. Without a loaded card or a stored day it returns nothing.
std::optional<std::string> CalendarCorrectionSheet::cardDay() const {
    if (!detail || !detail->card) return std::nullopt;
    return textOf(event.expiry ? detail->card->expiresAt : detail->card->dueDate);
}

// Needs a loaded detail with a card; load() checks this before calling.
void CalendarCorrectionSheet::fill() {
    const DocumentCard& card = *detail->card;
    if (amount) amount->setText(card.totalCents ? plainAmount(*card.totalCents) : QString());
    payee->setText(QString::fromStdString(card.issuer));
    const auto stored = cardDay();
    day->setIso(stored ? std::optional(QString::fromStdString(*stored)) : std::nullopt);
    // Filling again replaces the "Read as" rows, so the old ones are retired and their pointers
    // dropped first.
    for (QWidget* row : readRows) retireWidget(row);
    readRows.clear();
    for (const auto& [field, column] : {std::pair{CardField::total, totalColumn},
                                        std::pair{CardField::payee, payeeColumn}, std::pair{dateField(), dayColumn}}) {
        // The total's column is null for an expiry, and a field that was never corrected has no
        // first reading to offer.
        if (!column || !detail->corrections.contains(field)) continue;
        QWidget* row = readRow(field, fields);
        column->addWidget(row);
        readRows.push_back(row);
    }
}

QWidget* CalendarCorrectionSheet::readRow(CardField field, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // A copy, because the button below may be pressed after load() has reset the detail it came
    // from. at() throws for a field without a correction, which fill() rules out beforehand.
    const SQLValue read = detail->corrections.at(field);
    layout->addWidget(new ToneLabel(
        QStringLiteral("Read as ") + readValueText(read, field), appCaptionFont(),
        [] { return Theme::mutedForeground(); }, row));
    auto* use = makeButton(QStringLiteral("Use What Was Read"), ButtonVariant::ghost, true, row);
    // The field's number in the name is what useReadButton() searches for; both have to build it
    // the same way.
    use->setObjectName(QStringLiteral("useRead.%1").arg(static_cast<int>(field)));
    // Puts the first reading back into the field and no more; it is stored when Save is pressed.
    connect(use, &QPushButton::clicked, this, [this, field, read] {
        if (field == CardField::total) {
            amount->setText(read.intValue() ? plainAmount(*read.intValue()) : QString());
        } else if (field == CardField::payee) {
            payee->setText(QString::fromStdString(read.textValue().value_or("")));
        } else {
            const auto text = read.textValue();
            day->setIso(text ? std::optional(QString::fromStdString(*text)) : std::nullopt);
            // The two line edits reach refresh() through their textChanged signal; the day is
            // followed by a direct call.
            refresh();
        }
    });
    layout->addWidget(use);
    layout->addStretch();
    return row;
}

QPushButton* CalendarCorrectionSheet::useReadButton(CardField field) const {
    return fields->findChild<QPushButton*>(QStringLiteral("useRead.%1").arg(static_cast<int>(field)));
}

// Tells apart no total to save, one that blocks Save, and a usable one. cents is written in the
// last case alone, so the caller's value otherwise stays as it was.
CalendarCorrectionSheet::AmountCheck CalendarCorrectionSheet::amountCheck(std::int64_t* cents) const {
    if (event.expiry || !amount) return AmountCheck::nothing;
    const QString typed = trimBlanks(amount->text());
    const bool hadTotal = detail && detail->card && detail->card->totalCents;
    // An empty field is fine where the card had no total. Where it had one, the empty text goes on
    // to the parser like anything else typed.
    if (typed.isEmpty() && !hadTotal) return AmountCheck::nothing;
    const auto read = BankCSV::parseCents(typed.toStdString(), HomeCurrency::minorUnitsPerUnit(), false);
    // Zero is accepted, a negative total is not.
    if (!read || *read < 0) return AmountCheck::invalid;
    if (cents) *cents = *read;
    return AmountCheck::amount;
}

// No value and an empty list mean different things: without a value Save is refused, while an
// empty list means the fields match the card and Save is allowed.
std::optional<CardChanges> CalendarCorrectionSheet::changes() const {
    if (!detail || !detail->card) return std::nullopt;
    const DocumentCard& card = *detail->card;
    std::int64_t cents = 0;
    const AmountCheck check = amountCheck(&cents);
    if (check == AmountCheck::invalid) return std::nullopt;
    const QString name = payee->text().trimmed();
    const QString issuer = QString::fromStdString(card.issuer);
    // A payee that was there can be replaced but not emptied. If the card had none, an empty field
    // is simply no change.
    if (name.isEmpty() && !issuer.isEmpty()) return std::nullopt;
    CardChanges made;
    // A card without a total differs from any amount, so typing 0.00 there is recorded as a change
    // to 0 cents.
    if (check == AmountCheck::amount && card.totalCents != cents) made.emplace_back(CardField::total, SQLValue(cents));
    if (!name.isEmpty() && !sameText(name, issuer)) made.emplace_back(CardField::payee, SQLValue(name.toStdString()));
    const auto stored = cardDay();
    const std::optional<std::string> chosen = day->iso() ? std::optional(day->iso()->toStdString()) : std::nullopt;
    // Unlike the payee, the day may be emptied: a stored day with none chosen is sent as an SQL
    // null.
    if (chosen != stored) made.emplace_back(dateField(), chosen ? SQLValue(*chosen) : SQLValue::null());
    return made;
}

void CalendarCorrectionSheet::refresh() {
    const bool ready = detail && detail->card;
    // "Loading…" shows just while there is neither a detail nor a message; a message brings up the
    // failure text and Try Again together.
    loading->setVisible(!detail && failure->text().isEmpty());
    failure->setVisible(!failure->text().isEmpty());
    retry->setVisible(!failure->text().isEmpty());
    fields->setVisible(ready);
    if (amountHint) amountHint->setVisible(ready && amountCheck() == AmountCheck::invalid);
    saveButton_->setEnabled(changes().has_value());
}

// Checks again by itself, since save() is public and can be called while the button is disabled.
void CalendarCorrectionSheet::save() {
    const auto made = changes();
    if (!made) return;
    model->correct(event.id, *made);
    accept();
}

} // namespace qor

#include "moc_CalendarCorrectionSheet.cpp"
