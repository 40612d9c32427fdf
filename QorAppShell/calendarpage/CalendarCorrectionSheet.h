#pragma once

// The sheet in which a person corrects what reading a document gave one of its calendar events:
// the total, the payee and the due or expiry day. Each corrected field shows what was first
// read, with a button that puts it back; Save hands the changed fields to the store, which keeps
// the first reading beside the correction and records the change in the custody log.

#include <calendar/CalendarEvent.h>
#include <cards/CardField.h>
#include <database/SQLConnection.h>
#include <store/documents/DocumentDetail.h>

#include <QDialog>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qor {

class CalendarDateField;
class CalendarPageModel;

using CardChanges = std::vector<std::pair<CardField, SQLValue>>;

// What was first read, as the sheet shows it: money, the payee, a day, or "—" for nothing.
QString readValueText(const SQLValue& value, CardField field);

class CalendarCorrectionSheet : public QDialog {
    Q_OBJECT
public:
    CalendarCorrectionSheet(CalendarPageModel* model, const CalendarEvent& event, QWidget* parent = nullptr);

    enum class AmountCheck { nothing, invalid, amount };
    AmountCheck amountCheck(std::int64_t* cents = nullptr) const;
    // None while Save is refused: an invalid total, or a payee emptied of one that was read.
    std::optional<CardChanges> changes() const;
    void save();
    void load();

    QLineEdit* totalField() const { return amount; }
    QLineEdit* payeeField() const { return payee; }
    CalendarDateField* dayField() const { return day; }
    QPushButton* saveButton() const { return saveButton_; }
    // The "Use What Was Read" button of a corrected field, none for a field without a correction.
    QPushButton* useReadButton(CardField field) const;
    bool loaded() const { return detail.has_value(); }

private:
    CardField dateField() const { return event.expiry ? CardField::expiry : CardField::dueDate; }
    std::optional<std::string> cardDay() const;
    void fill();
    void refresh();
    QWidget* readRow(CardField field, QWidget* parent);

    CalendarPageModel* model;
    CalendarEvent event;
    std::optional<DocumentDetail> detail;
    QObject loads;
    QLabel* loading;
    QLabel* failure;
    QPushButton* retry;
    QWidget* fields;
    QLineEdit* amount = nullptr;
    QLabel* amountHint = nullptr;
    QLineEdit* payee;
    CalendarDateField* day;
    QVBoxLayout* totalColumn = nullptr;
    QVBoxLayout* payeeColumn;
    QVBoxLayout* dayColumn;
    std::vector<QWidget*> readRows;
    QPushButton* saveButton_;
};

} // namespace qor
