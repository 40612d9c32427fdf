/*
 * Builds one form for both adding and editing a manual event and turns its fields into a
 * ManualEvent. An id of 0 means a new event and adds the repeat and priority fields; another id
 * adds the Delete button instead. Each edit of title, date or amount runs refresh(), which derives
 * the hints and the Save button from parsedAmount() and entry(). save() asks entry() again, hands
 * the result to the model and closes the dialog.
 */
#include "calendarpage/CalendarEventSheet.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextHelpers.h"
#include "controls/ToneLabel.h"
#include "calendarkit/CalendarControls.h"
#include "calendarpage/CalendarFormFields.h"
#include "calendarpage/CalendarPageModel.h"
#include "calendarpage/CalendarRecurrence.h"

#include <base/HomeCurrency.h>
#include <bank/BankCSV.h>
#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {

QLabel* hint(const QString& text, QWidget* parent) {
    auto* label = new ToneLabel(
        text, appCaptionFont(), [] { return Theme::destructiveText(); }, parent);
    label->setWordWrap(true);
    return label;
}

const CalendarOptions& priorityOptions() {
    static const CalendarOptions options{{QString(), QStringLiteral("No Priority")},
                                         {QStringLiteral("1"), QStringLiteral("P1")},
                                         {QStringLiteral("2"), QStringLiteral("P2")},
                                         {QStringLiteral("3"), QStringLiteral("P3")},
                                         {QStringLiteral("4"), QStringLiteral("P4")}};
    return options;
}

} // namespace

// repeats and priority stay null when an existing event is edited, so code that uses them must
// check for that or for id 0. The model is held as a plain pointer and must outlive the sheet.
CalendarEventSheet::CalendarEventSheet(CalendarPageModel* model, const ManualEvent& event, QWidget* parent)
    : QDialog(parent), model(model), event(event) {
    setObjectName(QStringLiteral("calendar.eventSheet"));
    const bool isNew = event.id == 0;
    QVBoxLayout* column =
        calendarSheetColumn(this, isNew ? QStringLiteral("Add Event") : QStringLiteral("Edit Event"), 448);

    title = new QLineEdit(QString::fromStdString(event.title), this);
    title->setPlaceholderText(QStringLiteral("What's due?"));
    title->setAccessibleName(QStringLiteral("Title"));
    title->setFixedHeight(36);
    connect(title, &QLineEdit::textChanged, this, &CalendarEventSheet::refresh);
    connect(title, &QLineEdit::returnPressed, this, &CalendarEventSheet::save);
    column->addWidget(title);

    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    auto* dueColumn = new QWidget(this);
    auto* dueLayout = new QVBoxLayout(dueColumn);
    dueLayout->setContentsMargins(0, 0, 0, 0);
    dueLayout->setSpacing(4);
    due = new CalendarDateField(QStringLiteral("Due date"), dueColumn);
    // The stored date goes in before isoChanged is connected: refresh() reads the amount field and
    // the Save button, which do not exist yet at this point.
    if (!event.dueDate.empty()) due->setIso(QString::fromStdString(event.dueDate));
    connect(due, &CalendarDateField::isoChanged, this, &CalendarEventSheet::refresh);
    dueLayout->addWidget(due);
    dueHint_ = hint(QStringLiteral("Pick a due date to add the event."), dueColumn);
    dueLayout->addWidget(dueHint_);
    pair->addWidget(calendarLabeled(QStringLiteral("Due date"), dueColumn, this), 1, Qt::AlignTop);
    auto* amountColumn = new QWidget(this);
    auto* amountLayout = new QVBoxLayout(amountColumn);
    amountLayout->setContentsMargins(0, 0, 0, 0);
    amountLayout->setSpacing(4);
    const std::string code = HomeCurrency::cachedCode();
    // An event without an amount leaves the field empty, which parsedAmount() reads as no amount.
    // A stored 0 is still written out, since the optional is tested and not the number.
    amount = new QLineEdit(event.cents ? QString::fromStdString(HomeCurrency::plainAmountText(*event.cents, code))
                                       : QString(),
                           amountColumn);
    amount->setPlaceholderText(QStringLiteral("0.00"));
    amount->setAccessibleName(QStringLiteral("Amount"));
    connect(amount, &QLineEdit::textChanged, this, &CalendarEventSheet::refresh);
    connect(amount, &QLineEdit::returnPressed, this, &CalendarEventSheet::save);
    amountLayout->addWidget(amount);
    amountHint_ = hint(amountHint, amountColumn);
    amountLayout->addWidget(amountHint_);
    pair->addWidget(calendarLabeled(QStringLiteral("Amount (optional)"), amountColumn, this), 1, Qt::AlignTop);
    column->addLayout(pair);

    notes = new CalendarTextArea(QStringLiteral("Notes"), 3, QString(), this);
    notes->setPlainText(QString::fromStdString(event.notes));
    column->addWidget(calendarLabeled(QStringLiteral("Notes"), notes, this));

    if (isNew) {
        repeats = new CalendarRecurrenceFields({}, std::nullopt, this);
        column->addWidget(repeats);
        priority = new CalendarSelect(priorityOptions(), 194, QStringLiteral("Priority"), this);
        column->addWidget(calendarLabeled(QStringLiteral("Priority"), priority, this));
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(8);
    if (!isNew) {
        auto* remove = makeButton(QStringLiteral("Delete"), ButtonVariant::ghost, true, this);
        setButtonSymbol(remove, QStringLiteral("trash"));
        QPalette palette = remove->palette();
        palette.setColor(QPalette::ButtonText, Theme::destructiveText());
        remove->setPalette(palette);
        connect(remove, &QPushButton::clicked, this, &CalendarEventSheet::confirmDelete);
        buttons->addWidget(remove);
    }
    buttons->addStretch();
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    saveButton_ =
        makeButton(isNew ? QStringLiteral("Add") : QStringLiteral("Save"), ButtonVariant::primary, false, this);
    saveButton_->setDefault(true);
    connect(saveButton_, &QPushButton::clicked, this, &CalendarEventSheet::save);
    buttons->addWidget(saveButton_);
    column->addLayout(buttons);
    // Runs once the fields exist, to set the first state of the hints and of Save; a new event
    // with a blank title starts with Save disabled.
    refresh();
    if (isNew) title->setFocus();
}

// The outer optional says whether the text could be read, the inner one whether there is an
// amount. With 100 minor units per unit, 84.12 gives 8412; 0 gives an amount of 0; a negative
// number gives the outer none, just as unreadable text does.
std::optional<std::optional<std::int64_t>> CalendarEventSheet::parsedAmount() const {
    const QString typed = trimBlanks(amount->text());
    if (typed.isEmpty()) return std::optional<std::int64_t>();
    const auto cents = BankCSV::parseCents(typed.toStdString(), HomeCurrency::minorUnitsPerUnit(), false);
    if (!cents || *cents < 0) return std::nullopt;
    return std::optional<std::int64_t>(*cents);
}

// A title of nothing but blanks counts as none, and surrounding blanks are dropped. The id of the
// event passed in is carried over, 0 for a new one.
std::optional<ManualEvent> CalendarEventSheet::entry() const {
    const QString stripped = title->text().trimmed();
    if (stripped.isEmpty() || !due->iso()) return std::nullopt;
    const auto cents = parsedAmount();
    if (!cents) return std::nullopt;
    return ManualEvent{event.id, stripped.toStdString(), due->iso()->toStdString(), *cents,
                       notes->toPlainText().toStdString()};
}

void CalendarEventSheet::refresh() {
    // The date hint waits until a title is typed, so an untouched form shows no complaint.
    dueHint_->setVisible(!due->iso() && !trimBlanks(title->text()).isEmpty());
    const bool amountValid = parsedAmount().has_value();
    amountHint_->setVisible(!amountValid);
    // Spoken on the change from readable to unreadable only; amountWasValid keeps further
    // keystrokes in a bad amount from repeating it.
    if (!amountValid && amountWasValid) announce(this, amountHint);
    amountWasValid = amountValid;
    saveButton_->setEnabled(entry().has_value());
    if (repeats) repeats->setAnchor(due->iso());
}

void CalendarEventSheet::save() {
    const auto made = entry();
    // Return in a text field calls save() directly, even while the Save button is disabled, so the
    // form is checked again here.
    if (!made) return;
    if (event.id != 0) {
        model->saveManualEvent(*made);
    } else {
        std::optional<std::int64_t> chosen;
        bool ok = false;
        // A selection that is no number from 1 to 4 leaves chosen empty, meaning no priority; "3"
        // gives 3.
        const int number = priority->selection().toInt(&ok);
        if (ok && number >= 1 && number <= 4) chosen = number;
        model->addManualEvent(*made, repeats->form().recurrence(), chosen);
    }
    accept();
}

void CalendarEventSheet::confirmDelete() {
    // The prompt names the stored title, not what is typed in the field. Deleting and closing both
    // sit in the callback, so the sheet stays open unless that runs.
    confirmEventDelete(this, QString::fromStdString(event.title), [this] {
        model->deleteManualEvent(event.id);
        accept();
    });
}

} // namespace qor

#include "moc_CalendarEventSheet.cpp"
