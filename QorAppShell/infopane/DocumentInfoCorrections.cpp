/*
 * Shows one correctable card value as a row with two faces: a display with a pencil button, and an
 * inline editor with save and cancel. The row doesn't store which face is open; it derives that
 * from the pane's edit through shared.editing, and the constructor is the one place here that
 * calls sync(), so the pane has to call it again after its edit changes. Starting an edit fills
 * the editor and announces it through shared.setEditing. Committing or clearing closes the edit
 * and then passes the value to shared.save, while the row's own copy of the card stays as it was.
 */
#include "infopane/DocumentInfoCorrections.h"

#include "appearance/AppStyle.h"
#include "infopane/InfoSection.h"
#include "helpers/InfoText.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"

#include <bank/BankCSV.h>
#include <base/HomeCurrency.h>

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qor {
namespace DocumentInfoCorrections {
namespace {

// Strips spaces and tabs and leaves other whitespace, such as a line break, for the parser to
// judge. For a space, a tab, "99.50" and a space, first stops at 2 and last at 7, so mid(2, 5)
// returns "99.50". Blank text brings first up to last and returns an empty string.
QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && (text[first] == u' ' || text[first] == u'\t')) ++first;
    while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t')) --last;
    return text.mid(first, last - first);
}

} // namespace

QString fieldName(CardField field) { return InfoText::capitalizedWords(QString::fromUtf8(rawValue(field).data())); }

QString correctionLabel(CardField field, const DocumentCard& card) {
    switch (field) {
    case CardField::total:
        return QStringLiteral("Total");
    case CardField::dueDate:
        return QStringLiteral("Due");
    case CardField::payee:
        return QStringLiteral("From");
    case CardField::expiry: {
        const std::string_view title = Expiry::title(Expiry::parse(card.expiresKind));
        // The length is passed along because a string_view need not end in a NUL.
        return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }
    }
    return {};
}

// Serves both the card's current value and the value that was read. The dash stands for a missing
// value, not for zero: a total of 0 still has an integer and is shown as money. An empty payee
// gets the dash as well.
QString correctionText(const SQLValue& value, CardField field, const DocumentCard& card) {
    const QString dash = QStringLiteral("\u2014");
    switch (field) {
    case CardField::total:
        return value.intValue() ? InfoText::money(*value.intValue(), card.currency) : dash;
    case CardField::payee: {
        const auto text = value.textValue();
        return text && !text->empty() ? QString::fromStdString(*text) : dash;
    }
    case CardField::dueDate:
    case CardField::expiry:
        return value.textValue() ? InfoText::dayText(*value.textValue()) : dash;
    }
    return dash;
}

// Blank input and unreadable input both give nullopt, so callers that must tell them apart check
// for blank text themselves. At 100 minor units per unit, "99.50" becomes 9950.
std::optional<std::int64_t> parseTotal(const QString& typed) {
    const QString text = trimmedSpacesAndTabs(typed);
    if (text.isEmpty()) return std::nullopt;
    return BankCSV::parseCents(text.toStdString(), HomeCurrency::minorUnitsPerUnit(), false);
}

// A blank field is merely unfinished, so it raises no hint, although parseTotal has no value for
// it either.
bool showsAmountHint(const QString& typed) { return !trimmedSpacesAndTabs(typed).isEmpty() && !parseTotal(typed); }

} // namespace DocumentInfoCorrections

namespace {

QString raw(CardField field) { return QString::fromUtf8(rawValue(field).data()); }

QHBoxLayout* rowLayout(QWidget* widget) {
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    return line;
}

} // namespace

using namespace DocumentInfoCorrections;

// Kept apart from raw(), whose text goes into tooltips and accessible names, so that rewording
// those leaves the object names alone.
QString CardCorrectionRow::caseName(CardField field) {
    switch (field) {
    case CardField::total:
        return QStringLiteral("total");
    case CardField::dueDate:
        return QStringLiteral("dueDate");
    case CardField::payee:
        return QStringLiteral("payee");
    case CardField::expiry:
        return QStringLiteral("expiry");
    }
    return {};
}

// The parameters c, r and s are moved from in the initializer list, so the body must use the
// members. Both build methods have to run before sync(), which dereferences display and editor.
CardCorrectionRow::CardCorrectionRow(CardField f, DocumentCard c, std::optional<SQLValue> r, Shared s, QWidget* parent)
    : QWidget(parent), field_(f), card(std::move(c)), read(std::move(r)), shared(std::move(s)) {
    setObjectName(QStringLiteral("document.correction.") + caseName(field_));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(6);
    auto* label = makeMutedText(correctionLabel(field_, card), appBodyFont());
    label->setParent(this);
    line->addWidget(label, 0, Qt::AlignTop);
    buildDisplay();
    buildEditor();
    // The value takes the room left and aligns itself right, so that it wraps only when it must.
    line->addWidget(display, 1, Qt::AlignTop);
    line->addWidget(editor, 1, Qt::AlignTop | Qt::AlignRight);
    sync();
}

// Without a callback or an open edit this compares nullopt with an edit and gives false. The kind
// counts too: InfoEdit::date() also carries CardField::total, yet it doesn't open the total's row.
bool CardCorrectionRow::isEditing() const {
    const auto open = shared.editing ? shared.editing() : std::nullopt;
    return open == InfoEdit::of(field_);
}

// Switches visibility and nothing else. The editor's contents come from beginEditing(), so opening
// an edit by changing the pane's state alone would show whatever the field last held.
void CardCorrectionRow::sync() {
    const bool editing = isEditing();
    display->setVisible(!editing);
    editor->setVisible(editing);
}

// The texts are set once from the row's copy of the card; a changed card needs a new row.
void CardCorrectionRow::buildDisplay() {
    display = new QWidget(this);
    auto* line = rowLayout(display);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* value = makeInfoText(correctionText(fieldValue(field_, card), field_, card));
    value->setParent(display);
    value->setObjectName(QStringLiteral("document.correction.value"));
    texts->addWidget(value);
    // Tests whether a reading was passed in, not whether it holds anything: a null reading still
    // gives the note, ending in a dash, and the button to go back.
    if (read) {
        auto* note = makeMutedText(QStringLiteral("Corrected; read as ") + correctionText(*read, field_, card),
                                   appCaptionFont());
        note->setParent(display);
        note->setObjectName(QStringLiteral("document.correction.read"));
        texts->addWidget(note, 0, Qt::AlignRight);
    }
    line->addLayout(texts, 1);
    if (read) {
        auto* back = makeInfoIconButton(
            QStringLiteral("arrow.uturn.backward"), QStringLiteral("Go back to what was read"),
            QStringLiteral("Go back to the ") + raw(field_) + QStringLiteral(" that was read"), display);
        back->setObjectName(QStringLiteral("document.goBack.") + caseName(field_));
        connect(back, &QPushButton::clicked, this, [this] {
            if (shared.save) shared.save(field_, std::nullopt);
        });
        line->addWidget(back, 0, Qt::AlignTop);
    }
    auto* pencil =
        makeInfoIconButton(QStringLiteral("pencil"),
                           QStringLiteral("Correct the ") + raw(field_) + QStringLiteral(". Read Again keeps it."),
                           QStringLiteral("Correct the ") + raw(field_), display);
    pencil->setObjectName(QStringLiteral("document.edit.") + caseName(field_));
    connect(pencil, &QPushButton::clicked, this, &CardCorrectionRow::beginEditing);
    line->addWidget(pencil, 0, Qt::AlignTop);
}

// Creates either typed or day and leaves the other null; typedField() tells which one may be used.
void CardCorrectionRow::buildEditor() {
    editor = new QWidget(this);
    auto* line = rowLayout(editor);
    QWidget* control = nullptr;
    if (typedField()) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        typed = new QLineEdit(editor);
        typed->setObjectName(QStringLiteral("document.field.") + caseName(field_));
        typed->setAccessibleName(correctionLabel(field_, card));
        typed->setAlignment(Qt::AlignRight);
        typed->setFixedWidth(200);
        if (field_ == CardField::total) typed->setPlaceholderText(QStringLiteral("0.00"));
        // For the total, this slot uses amountHint and saveBtn, which are created further down, so
        // no text may be set on the field before buildEditor() has finished.
        connect(typed, &QLineEdit::textChanged, this, &CardCorrectionRow::refreshHint);
        column->addWidget(typed, 0, Qt::AlignRight);
        amountHint = new ToneLabel(
            QStringLiteral("Enter an amount like 250 or 99.50"), appCaptionFont(), [] { return Theme::destructive(); },
            editor);
        amountHint->setObjectName(QStringLiteral("document.amountHint"));
        amountHint->setAccessibleName(QStringLiteral("Not an amount. Enter an amount like 250 or 99.50"));
        // An explicitly hidden child stays hidden when the editor around it is shown.
        amountHint->hide();
        column->addWidget(amountHint, 0, Qt::AlignRight);
        line->addLayout(column);
        control = typed;
    } else {
        day = new QDateEdit(editor);
        day->setObjectName(QStringLiteral("document.field.") + caseName(field_));
        day->setAccessibleName(field_ == CardField::dueDate ? QStringLiteral("Due") : QStringLiteral("Expires"));
        day->setCalendarPopup(true);
        day->setTimeSpec(Qt::LocalTime);
        line->addWidget(day, 0, Qt::AlignTop);
        control = day;
    }
    control->installEventFilter(this);
    saveBtn = makeInfoIconButton(QStringLiteral("checkmark"), QStringLiteral("Save the ") + raw(field_),
                                 QStringLiteral("Save the ") + raw(field_), editor);
    saveBtn->setObjectName(QStringLiteral("document.save.") + caseName(field_));
    connect(saveBtn, &QPushButton::clicked, this, &CardCorrectionRow::commit);
    line->addWidget(saveBtn, 0, Qt::AlignTop);
    // Offered for the two dates, and just when there is a date to remove.
    if (!typedField() && !fieldValue(field_, card).isNull()) {
        const QString text =
            field_ == CardField::dueDate ? QStringLiteral("No due date") : QStringLiteral("No expiry date");
        auto* clear = makeInfoIconButton(QStringLiteral("trash"), text, text, editor);
        clear->setObjectName(QStringLiteral("document.clear.") + caseName(field_));
        connect(clear, &QPushButton::clicked, this, &CardCorrectionRow::clearValue);
        line->addWidget(clear, 0, Qt::AlignTop);
    }
    auto* cancelBtn =
        makeInfoIconButton(QStringLiteral("xmark"), QStringLiteral("Cancel"),
                           QStringLiteral("Cancel the ") + raw(field_) + QStringLiteral(" change"), editor);
    cancelBtn->setObjectName(QStringLiteral("document.cancel.") + caseName(field_));
    connect(cancelBtn, &QPushButton::clicked, this, &CardCorrectionRow::cancel);
    line->addWidget(cancelBtn, 0, Qt::AlignTop);
}

// Save is disabled while the total doesn't parse, which includes a blank field that shows no hint.
// Other fields keep Save enabled throughout.
void CardCorrectionRow::refreshHint() {
    if (field_ != CardField::total) return;
    amountHint->setVisible(showsAmountHint(typed->text()));
    saveBtn->setEnabled(parseTotal(typed->text()).has_value());
}

// Fills the editor from the card before announcing the edit, so it never opens on text left over
// from a cancelled one.
void CardCorrectionRow::beginEditing() {
    switch (field_) {
    case CardField::total:
        typed->setText(card.totalCents ? QString::fromStdString(HomeCurrency::plainAmountText(
                                             *card.totalCents, HomeCurrency::cachedCode()))
                                       : QString());
        break;
    case CardField::payee:
        typed->setText(QString::fromStdString(card.issuer));
        break;
    case CardField::dueDate:
        // Without a due date the picker starts at the document's own date, and failing that at
        // today. A due date that is present but unreadable goes straight to today, since the
        // fallback to card.date looks at presence alone.
        day->setDate(InfoText::dateOf(card.dueDate ? card.dueDate : card.date).value_or(QDate::currentDate()));
        break;
    case CardField::expiry:
        day->setDate(InfoText::dateOf(card.expiresAt).value_or(QDate::currentDate()));
        break;
    }
    // Needed despite the textChanged connection, because setText() emits nothing when the text is
    // the same as before.
    refreshHint();
    if (shared.setEditing) shared.setEditing(InfoEdit::of(field_));
    QWidget* control = typed ? static_cast<QWidget*>(typed) : day;
    // Waits for the event loop so that the editor can become visible first, as a hidden widget
    // can't take the focus. With control as the context object, the call is dropped if the row is
    // destroyed meanwhile.
    QTimer::singleShot(0, control, [control] { control->setFocus(Qt::OtherFocusReason); });
}

// A total that doesn't parse returns before either callback, leaving the edit open with its text.
// Otherwise the edit is closed first, so the pane has none open when save runs.
void CardCorrectionRow::commit() {
    std::optional<SQLValue> value;
    if (field_ == CardField::total) {
        const auto cents = parseTotal(typed->text());
        if (!cents) return;
        value = SQLValue(*cents);
    } else if (field_ == CardField::payee) {
        // Stored as typed, untrimmed; an empty payee is saved as empty text, not as null.
        value = SQLValue(typed->text().toStdString());
    } else {
        value = SQLValue(InfoText::calendarDayString(day->date()));
    }
    if (shared.setEditing) shared.setEditing(std::nullopt);
    if (shared.save) shared.save(field_, value);
}

void CardCorrectionRow::clearValue() {
    if (shared.setEditing) shared.setEditing(std::nullopt);
    // A null SQLValue inside the optional means "no date". Passing nullopt here would bring back
    // the reading instead.
    if (shared.save) shared.save(field_, SQLValue());
}

void CardCorrectionRow::cancel() {
    if (shared.setEditing) shared.setEditing(std::nullopt);
}

// Sees keys before the field does. Return is swallowed even while Save is disabled, so an
// unreadable total neither saves nor passes the key on to the field.
bool CardCorrectionRow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isEditing()) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (saveBtn->isEnabled()) commit();
        return true;
    }
    if (key == Qt::Key_Escape) {
        cancel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qor

#include "moc_DocumentInfoCorrections.cpp"
