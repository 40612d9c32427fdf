#pragma once

// Editing an event's repeat rule: the form of three texts and its conversions, the fields that
// edit it followed by the sentence that reads the rule back, and the "Set Recurrence" dialog.

#include "calendarkit/CalendarEventsLogic.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace qor {

class CalendarDateField;
class CalendarPageModel;
class CalendarSelect;

struct CalendarRecurrenceForm {
    QString rule = QStringLiteral("none"); // a rule's raw text, or "none"
    QString every = QStringLiteral("1");
    std::optional<QString> end;
    bool operator==(const CalendarRecurrenceForm&) const = default;

    // Monthly, every 1 and no end for an event that does not repeat.
    static CalendarRecurrenceForm of(const std::optional<EventRecurrence>& recurrence);
    std::optional<EventRecurrence> recurrence() const;
};

// 1 to 365; an empty or unreadable text counts as 1.
std::int64_t repeatInterval(const QString& text);
// Digits only, at most three, and never above 365: what the interval field keeps as it is typed.
QString filteredInterval(const QString& text);
QString repeatSummary(const std::optional<EventRecurrence>& recurrence, const std::optional<QString>& anchor);
const CalendarOptions& frequencyOptions();
QString unitWord(const QString& rule);

// Adds its rows to the host's column; the summary follows every change.
class CalendarRecurrenceFields : public QWidget {
    Q_OBJECT
public:
    CalendarRecurrenceFields(const CalendarRecurrenceForm& form, const std::optional<QString>& anchor,
                             QWidget* parent = nullptr);
    const CalendarRecurrenceForm& form() const { return form_; }
    void setAnchor(const std::optional<QString>& anchor);
    QString summaryText() const;
    QLineEdit* everyField() const { return every; }

private:
    void show();
    CalendarRecurrenceForm form_;
    std::optional<QString> anchor;
    CalendarSelect* frequency;
    QWidget* details;
    QLineEdit* every;
    QSpinBox* stepper;
    QLabel* unit;
    CalendarDateField* end;
    QLabel* summary;
};

class CalendarRecurrenceDialog : public QDialog {
    Q_OBJECT
public:
    CalendarRecurrenceDialog(CalendarPageModel* model, const CalendarEvent& event, QWidget* parent = nullptr);
    CalendarRecurrenceFields* fields() const { return fields_; }
    void save();

private:
    CalendarPageModel* model;
    CalendarEvent event;
    CalendarRecurrenceFields* fields_;
};

} // namespace qor
