/*
 * Builds the layout pieces of the calendar's sheets and the day field. The field's whole state is
 * iso_, an optional day string, and show() derives the visible controls from it. Typing, a
 * calendar pick, "Today" and "Clear" all go through write(), which stores the day, redraws and
 * emits isoChanged; setIso() stores and redraws without emitting, so an owner can load a value and
 * hear back only the user's changes. The calendar popup is built once with the field, and pick()
 * puts it on the right day at each opening.
 */
#include "calendarpage/CalendarFormFields.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "controls/ToneLabel.h"
#include "accounting/ledgerkit/LedgerDateEdit.h"
#include "helpers/CalendarLogic.h"

#include <theme/Theme.h>

#include <QCalendarWidget>
#include <QDialog>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// A click in the field selects the part of the date under it, so digits typed next replace that
// part, as Tab into the field does; a click that leaves the cursor inside a part would take no digit.
class DayEdit : public QDateEdit {
public:
    explicit DayEdit(QWidget* parent) : QDateEdit(parent) { lineEdit()->installEventFilter(this); }

protected:
    // Acts on the release because the press has already placed the cursor, which decides
    // currentSection(). Text selected by dragging is left as it is, and the event still goes on to
    // the base class.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText())
            setSelectedSection(currentSection());
        return QDateEdit::eventFilter(watched, event);
    }
};

} // namespace

// The column becomes the sheet's own layout, so the sheet must not have one yet. Callers append
// their rows to the returned column; the first sits 16 pixels under the heading, 12 of spacing
// plus the heading's bottom margin of 4.
QVBoxLayout* calendarSheetColumn(QDialog* sheet, const QString& title, int width) {
    sheet->setWindowTitle(title);
    sheet->setFixedWidth(width);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* heading = new QLabel(title, sheet);
    heading->setFont(appFont(18, QFont::DemiBold));
    heading->setContentsMargins(0, 0, 0, 4);
    markAccessibleHeading(heading);
    column->addWidget(heading);
    return column;
}

// The buttons belong to the sheet, but the row has no parent until the caller adds it to a layout.
// As the default button, the confirm button also answers Enter in the dialog.
std::pair<QHBoxLayout*, QPushButton*> calendarSheetButtons(QDialog* sheet, const QString& confirm) {
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch();
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, sheet);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* button = makeButton(confirm, ButtonVariant::primary, false, sheet);
    button->setDefault(true);
    buttons->addWidget(button);
    return {buttons, button};
}

// Adding content to the column reparents it to the holder, so deleting the holder deletes the
// control too. The buddy link ties the caption to the control for accessibility.
QWidget* calendarLabeled(const QString& label, QWidget* content, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new ToneLabel(
        label, appCaptionFont(), [] { return Theme::mutedForeground(); }, holder);
    caption->setBuddy(content);
    column->addWidget(caption);
    column->addWidget(content);
    return holder;
}

CalendarTextArea::CalendarTextArea(const QString& label, int lines, const QString& prompt, QWidget* parent)
    : QPlainTextEdit(parent) {
    setAccessibleName(label);
    setPlaceholderText(prompt);
    setFont(appBodyFont());
    // Tab moves on to the next control of the form instead of typing a tab character.
    setTabChangesFocus(true);
    // Each line counts 20 pixels: three lines with a frame 1 pixel wide give 60 + 4 + 4 + 2 = 70.
    // The height is fixed, so longer text scrolls.
    setFixedHeight(lines * 20 + 4 + 2 * 2 + 2 * frameWidth());
}

CalendarDateField::CalendarDateField(const QString& name, QWidget* parent) : QWidget(parent), name(name) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    edit = new DayEdit(this);
    edit->setAccessibleName(name);
    // The locale's short form with the year in four digits: a two-digit year reads as 19xx.
    edit->setDisplayFormat(LedgerDateEdit::shortPattern(QLocale()));
    edit->setFixedHeight(32);
    connect(edit, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        const QString day = calendarDayString(date.startOfDay());
        // A date from the editor counts only while the field already holds a day, so the hidden
        // editor can't fill an empty field; an unchanged day is dropped.
        if (iso_ != day && calendarDate(iso_.value_or(QString()))) write(day);
    });
    row->addWidget(edit);
    open = new QToolButton(this);
    open->setIcon(symbolIcon(QStringLiteral("calendar")));
    open->setToolTip(QStringLiteral("Choose from a calendar"));
    open->setAccessibleName(QStringLiteral("Open calendar for ") + name.toLower());
    connect(open, &QToolButton::clicked, this, &CalendarDateField::pick);
    row->addWidget(open);
    clear = new QToolButton(this);
    clear->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill")));
    clear->setAutoRaise(true);
    clear->setToolTip(QStringLiteral("Clear date"));
    clear->setAccessibleName(QStringLiteral("Clear ") + name.toLower());
    connect(clear, &QToolButton::clicked, this, [this] { write(std::nullopt); });
    row->addWidget(clear);
    none = makeButton(QStringLiteral("Pick a date"), ButtonVariant::outline, true, this);
    setButtonSymbol(none, QStringLiteral("calendar"));
    none->setAccessibleName(name + QStringLiteral(": none"));
    connect(none, &QPushButton::clicked, this, &CalendarDateField::pick);
    row->addWidget(none);
    row->addStretch();

    // As a Qt::Popup this is a window of its own that closes on a click outside it, yet it is
    // still owned by the field.
    popup = new QWidget(this, Qt::Popup);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    calendar_ = new QCalendarWidget(popup);
    calendar_->setAccessibleName(name);
    calendar_->setFirstDayOfWeek(QLocale().firstDayOfWeek());
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // A click picks and closes; moving with the keys writes the day and keeps the calendar open.
    connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& date) {
        write(calendarDayString(date.startOfDay()));
        popup->hide();
    });
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] {
        // Only changes made while the popup is open are the user's. A mouse pick can reach write()
        // from here and from the clicked handler; the second call finds the same day and emits
        // nothing.
        if (popup->isVisible()) write(calendarDayString(calendar_->selectedDate().startOfDay()));
    });
    column->addWidget(calendar_);
    auto* today = makeButton(QStringLiteral("Today"), ButtonVariant::ghost, true, popup);
    connect(today, &QPushButton::clicked, this, [this] {
        write(calendarDayString(QDateTime::currentDateTime()));
        popup->hide();
    });
    column->addWidget(today, 0, Qt::AlignRight);
    // This is the class's own show(), not QWidget's: it sets the first state, with no day and just
    // the "Pick a date" button.
    show();
}

// The string is stored unchecked: one that calendarDate() can't read shows as no day, while iso()
// still returns it.
void CalendarDateField::setIso(const std::optional<QString>& iso) {
    if (iso == iso_) return;
    iso_ = iso;
    show();
}

// The single way in for user changes. The controls are updated before the signal goes out, so a
// listener that reads the field or calls setIso() finds it consistent. An unchanged day only
// redraws.
void CalendarDateField::write(const std::optional<QString>& iso) {
    if (iso == iso_) {
        show();
        return;
    }
    iso_ = iso;
    show();
    emit isoChanged(iso_);
}

// Hides QWidget::show() within this class and doesn't make the field itself visible. Either the
// editor with its two buttons is shown or the "Pick a date" button, never both.
void CalendarDateField::show() {
    const auto date = calendarDate(iso_.value_or(QString()));
    edit->setVisible(date.has_value());
    open->setVisible(date.has_value());
    clear->setVisible(date.has_value());
    none->setVisible(!date);
    // Setting the day the field already shows would end the typing under way in it.
    if (date && edit->date() != date->date()) {
        // Keeps a date set from code out of the dateChanged handler, so setIso() can't end in an
        // isoChanged signal.
        const QSignalBlocker quiet(edit);
        edit->setDate(date->date());
    }
}

void CalendarDateField::pick() {
    const auto date = calendarDate(iso_.value_or(QString()));
    {
        // Preselecting a day is not a choice: unblocked, a call while the popup is already open
        // would write that day, turning an empty field into today.
        const QSignalBlocker quiet(calendar_);
        calendar_->setSelectedDate(date ? date->date() : QDate::currentDate());
    }
    popup->adjustSize();
    // A popup is placed in screen coordinates, so the field's bottom left corner is mapped to
    // global; the calendar opens directly below it.
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    calendar_->setFocus();
}

bool CalendarDateField::picking() const { return popup->isVisible(); }

} // namespace qor

#include "moc_CalendarFormFields.cpp"
