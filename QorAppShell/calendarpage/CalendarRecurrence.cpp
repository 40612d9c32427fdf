/*
 * Edits an event's repeat rule as plain text values and turns them back into a rule. The fields
 * widget keeps these values in form_: a control's handler writes its edit there and calls show,
 * which sets all controls and the summary from form_ again. The dialog wraps the fields for one
 * event and on Save gives the resulting rule to the model, which does the writing and the reload.
 */
#include "calendarpage/CalendarRecurrence.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextHelpers.h"
#include "controls/ToneLabel.h"
#include "calendarkit/CalendarControls.h"
#include "calendarpage/CalendarFormFields.h"
#include "calendarpage/CalendarPageModel.h"
#include "helpers/CalendarLogic.h"

#include <services/Inflected.h>
#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qor {

namespace {

QString rawText(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Only the arrows: the interval field beside it shows the number.
class Stepper : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // lineEdit is protected in the spin box; this opens it so that the fields widget can hide the
    // number.
    QLineEdit* edit() const { return lineEdit(); }
};

} // namespace

// An event without a rule starts the form at monthly, every 1, with no end date.
CalendarRecurrenceForm CalendarRecurrenceForm::of(const std::optional<EventRecurrence>& recurrence) {
    if (!recurrence) return {QStringLiteral("monthly"), QStringLiteral("1"), std::nullopt};
    std::optional<QString> end;
    if (recurrence->endDate) end = QString::fromStdString(*recurrence->endDate);
    return {rawText(rawValue(recurrence->rule)), QString::number(recurrence->interval), end};
}

// A rule text that can't be parsed means no repeat, whatever the interval and end date say. An
// interval that is empty or unreadable counts as 1.
std::optional<EventRecurrence> CalendarRecurrenceForm::recurrence() const {
    const auto parsed = recurrenceRule(rule.toStdString());
    if (!parsed) return std::nullopt;
    EventRecurrence made;
    made.rule = *parsed;
    made.interval = repeatInterval(every);
    if (end) made.endDate = end->toStdString();
    return made.clampedStep();
}

// Gives a usable interval for whatever the field holds: empty text gives 1, "0" gives 1 and "400"
// gives 365. The field's own text is left alone.
std::int64_t repeatInterval(const QString& text) {
    const auto value = readDecimalInteger(trimBlanks(text), true);
    return value ? std::clamp<qint64>(*value, 1, 365) : 1;
}

// Keeps the first three ASCII digits and caps the result: "1a2" becomes "12", "1234" becomes "123"
// and "400" becomes "365". Empty text stays empty, so the field can be cleared while typing;
// repeatInterval reads it as 1.
QString filteredInterval(const QString& typed) {
    QString digits;
    for (QChar c : typed)
        if (c >= u'0' && c <= u'9' && digits.size() < 3) digits += c;
    return digits.toInt() > 365 ? QStringLiteral("365") : digits;
}

const CalendarOptions& frequencyOptions() {
    // Built on the first call and shared from then on, so the returned reference stays valid.
    static const CalendarOptions options = [] {
        CalendarOptions made;
        for (RecurrenceRule rule : {RecurrenceRule::daily, RecurrenceRule::weekly, RecurrenceRule::monthly,
                                    RecurrenceRule::quarterly, RecurrenceRule::annually}) {
            const QString raw = rawText(rawValue(rule));
            // The raw value is what form_.rule holds; the label is the same word with a capital,
            // such as "monthly" and "Monthly".
            made.emplace_back(raw, raw.left(1).toUpper() + raw.mid(1));
        }
        return made;
    }();
    return options;
}

QString unitWord(const QString& rule) {
    static const std::pair<const char*, const char*> units[] = {
        {"daily", "day"}, {"weekly", "week"}, {"monthly", "month"}, {"quarterly", "quarter"}, {"annually", "year"}};
    for (const auto& [raw, word] : units)
        if (rule == QLatin1String(raw)) return QString::fromLatin1(word);
    // An unknown rule text falls back to the unit of the monthly rule.
    return QStringLiteral("month");
}

QString repeatSummary(const std::optional<EventRecurrence>& recurrence, const std::optional<QString>& anchor) {
    if (!recurrence) return QStringLiteral("This event will not repeat.");
    // With a start day known, the rule is tried out: if the end date leaves no room for a next
    // date, the text says so instead of promising a repeat. Without an anchor this check is
    // skipped.
    if (anchor && !EventRecurrence::nextDate(1, anchor->toStdString(), recurrence->rule, recurrence->interval,
                                             recurrence->endDate))
        return QStringLiteral("This event will not repeat: the end date is before the next date.");
    const QString unit = unitWord(rawText(rawValue(recurrence->rule)));
    // An interval of 1 drops the number, as in "every week"; others go through the inflection
    // markup, so 2 and "week" become "every 2 weeks".
    const QString phrase =
        recurrence->interval == 1
            ? QStringLiteral("every ") + unit
            : QStringLiteral("every ") +
                  QString::fromStdString(inflectText(
                      QStringLiteral("^[%1 %2](inflect: true)").arg(recurrence->interval).arg(unit).toStdString()));
    QString until;
    if (recurrence->endDate)
        if (const auto date = calendarDate(QString::fromStdString(*recurrence->endDate)))
            until = QStringLiteral(" until ") + formatDateSkeleton(date->date(), "yMMMd");
    return QStringLiteral("Repeats ") + phrase + until + u'.';
}

CalendarRecurrenceFields::CalendarRecurrenceFields(const CalendarRecurrenceForm& form,
                                                   const std::optional<QString>& anchor, QWidget* parent)
    : QWidget(parent), form_(form), anchor(anchor) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    frequency = new CalendarSelect(frequencyOptions(), 336, QStringLiteral("Frequency"), this);
    connect(frequency, &CalendarSelect::chosen, this, [this](const QString& rule) {
        form_.rule = rule;
        show();
    });
    column->addWidget(calendarLabeled(QStringLiteral("Frequency"), frequency, this));

    details = new QWidget(this);
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(12);
    auto* everyRow = new QWidget(details);
    auto* row = new QHBoxLayout(everyRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    every = new QLineEdit(everyRow);
    every->setAccessibleName(QStringLiteral("Repeat every"));
    every->setPlaceholderText(QStringLiteral("1"));
    every->setFixedSize(72, 36);
    // textEdited comes from the user's typing and not from setText, so show can put the filtered
    // text back without calling this handler again.
    connect(every, &QLineEdit::textEdited, this, [this](const QString& typed) {
        form_.every = filteredInterval(typed);
        show();
    });
    row->addWidget(every);
    auto* arrows = new Stepper(everyRow);
    // Hides the number part of the spin box; the interval is typed in the field to its left.
    arrows->edit()->setVisible(false);
    stepper = arrows;
    stepper->setRange(1, 365);
    stepper->setAccessibleName(QStringLiteral("Repeat every"));
    stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    stepper->setFixedWidth(20);
    connect(stepper, &QSpinBox::valueChanged, this, [this](int value) {
        // A value equal to the interval the text already stands for is no edit, and the text stays
        // as typed.
        if (value == repeatInterval(form_.every)) return;
        form_.every = QString::number(value);
        show();
    });
    row->addWidget(stepper);
    unit = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::mutedForeground(); }, everyRow);
    row->addWidget(unit);
    row->addStretch();
    detailColumn->addWidget(calendarLabeled(QStringLiteral("Repeat every"), everyRow, details));
    end = new CalendarDateField(QStringLiteral("End date"), details);
    end->setFixedWidth(230);
    connect(end, &CalendarDateField::isoChanged, this, [this](const std::optional<QString>& day) {
        form_.end = day;
        show();
    });
    detailColumn->addWidget(calendarLabeled(QStringLiteral("End date (optional)"), end, details));
    column->addWidget(details);

    summary = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::mutedForeground(); }, this);
    summary->setObjectName(QStringLiteral("calendar.repeatSummary"));
    summary->setWordWrap(true);
    column->addWidget(summary);
    // Fills the controls for the first time, after all of them exist, since show touches each one.
    show();
}

// Only the summary depends on the anchor; the form's values stay as they are.
void CalendarRecurrenceFields::setAnchor(const std::optional<QString>& day) {
    anchor = day;
    show();
}

QString CalendarRecurrenceFields::summaryText() const { return summary->text(); }

// Brings the controls in line with form_. It hides QWidget's show by name, so a call inside this
// class refreshes the contents and doesn't make the widget itself visible.
void CalendarRecurrenceFields::show() {
    frequency->setSelection(form_.rule);
    // A form may come in with the rule "none", which frequencyOptions doesn't offer. Its interval
    // and end date are then hidden but kept in form_.
    details->setVisible(form_.rule != QStringLiteral("none"));
    // Set only when different: setText moves the cursor to the end, which would disturb typing in
    // the middle of the number.
    if (every->text() != form_.every) every->setText(form_.every);
    const std::int64_t interval = repeatInterval(form_.every);
    {
        // The stepper follows the text here, so its valueChanged must not be taken for a click on
        // the arrows. With an empty field it stands at 1 while the field stays empty.
        const QSignalBlocker quiet(stepper);
        stepper->setValue(static_cast<int>(interval));
    }
    // A plain "s" is enough, as the words from unitWord are all regular: 1 gives "month", 3 gives
    // "months".
    unit->setText(unitWord(form_.rule) + (interval == 1 ? QString() : QStringLiteral("s")));
    end->setIso(form_.end);
    summary->setText(repeatSummary(form_.recurrence(), anchor));
}

CalendarRecurrenceDialog::CalendarRecurrenceDialog(CalendarPageModel* model, const CalendarEvent& event,
                                                   QWidget* parent)
    : QDialog(parent), model(model), event(event) {
    setObjectName(QStringLiteral("calendar.recurrence"));
    setWindowTitle(QStringLiteral("Set Recurrence"));
    setFixedWidth(384);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Set Recurrence"), this);
    title->setFont(appFont(18, QFont::DemiBold));
    markAccessibleHeading(title);
    column->addWidget(title);
    // The summary counts from the due date in the event's state key.
    fields_ = new CalendarRecurrenceFields(CalendarRecurrenceForm::of(event.recurrence),
                                           QString::fromStdString(event.stateKey().dueDate), this);
    column->addWidget(fields_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* saveButton = makeButton(QStringLiteral("Save"), ButtonVariant::primary, false, this);
    saveButton->setDefault(true);
    connect(saveButton, &QPushButton::clicked, this, &CalendarRecurrenceDialog::save);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
}

void CalendarRecurrenceDialog::save() {
    // The model returns early when the rule is unchanged. The dialog closes without waiting for
    // the write, so a failure shows up in the model's problem text and not here.
    model->setRecurrence(fields_->form().recurrence(), event);
    accept();
}

} // namespace qor

#include "moc_CalendarRecurrence.cpp"
