#pragma once

// The sheet in which a person adds an event of their own, edits one or deletes one: title, due
// day, an optional amount and notes, and for a new event a repeat rule and a priority. Saving
// and deleting go through the calendar's model; the sheet closes after either, even on failure.

#include <records/ManualEvent.h>

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class CalendarDateField;
class CalendarPageModel;
class CalendarRecurrenceFields;
class CalendarSelect;
class CalendarTextArea;

class CalendarEventSheet : public QDialog {
    Q_OBJECT
public:
    static inline const QString amountHint = QStringLiteral("Type an amount such as 84.12.");

    CalendarEventSheet(CalendarPageModel* model, const ManualEvent& event, QWidget* parent = nullptr);

    // None while the amount cannot be read; a blank amount reads as no amount.
    std::optional<std::optional<std::int64_t>> parsedAmount() const;
    // What Save would write, none while the form is incomplete.
    std::optional<ManualEvent> entry() const;
    void save();
    void confirmDelete();

    QLineEdit* titleField() const { return title; }
    QLineEdit* amountField() const { return amount; }
    CalendarDateField* dueField() const { return due; }
    CalendarRecurrenceFields* repeatFields() const { return repeats; }
    CalendarSelect* priorityField() const { return priority; }
    QPushButton* saveButton() const { return saveButton_; }
    QLabel* dueHint() const { return dueHint_; }
    QLabel* amountHintLabel() const { return amountHint_; }

private:
    void refresh();

    CalendarPageModel* model;
    ManualEvent event;
    QLineEdit* title;
    CalendarDateField* due;
    QLineEdit* amount;
    CalendarTextArea* notes;
    CalendarRecurrenceFields* repeats = nullptr;
    CalendarSelect* priority = nullptr;
    QPushButton* saveButton_;
    QLabel* dueHint_;
    QLabel* amountHint_;
    bool amountWasValid = true;
};

} // namespace qor
