#pragma once

// The rows that show and correct the total, due date, payee and expiry date a model read from a
// document, and the texts they show. A row never touches the store: it hands the new value to
// its owner, which saves it, and shows what reading produced beside a correction.

#include <cards/CardField.h>
#include <cards/DocumentCard.h>
#include <database/SQLConnection.h>

#include <QDate>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

// The one edit open on an info pane: a read field, or the document date.
struct InfoEdit {
    enum class Kind { field, date };
    Kind kind = Kind::field;
    CardField field = CardField::total;
    bool operator==(const InfoEdit&) const = default;
    static InfoEdit of(CardField field) { return {Kind::field, field}; }
    static InfoEdit date() { return {Kind::date, CardField::total}; }
};

namespace DocumentInfoCorrections {

// "Total", "Due Date", "Payee", "Expiry Date".
QString fieldName(CardField field);
// "Total", "Due", "From", or the title of the card's expiry kind.
QString correctionLabel(CardField field, const DocumentCard& card);
// The text shown for a value of the field: money, a day, the payee, or "—".
QString correctionText(const SQLValue& value, CardField field, const DocumentCard& card);
// A typed total in minor units at the home currency's scale; none when it can't be read.
std::optional<std::int64_t> parseTotal(const QString& typed);
bool showsAmountHint(const QString& typed);

} // namespace DocumentInfoCorrections

class CardCorrectionRow : public QWidget {
    Q_OBJECT
public:
    struct Shared {
        // The pane's open edit, and how to change it.
        std::function<std::optional<InfoEdit>()> editing;
        std::function<void(std::optional<InfoEdit>)> setEditing;
        // Empty: go back to what was read; null: no value; else the new value.
        std::function<void(CardField, std::optional<SQLValue>)> save;
    };

    CardCorrectionRow(CardField field, DocumentCard card, std::optional<SQLValue> read, Shared shared,
                      QWidget* parent = nullptr);

    CardField field() const { return field_; }
    // The field's name in the row's object names: "total", "dueDate", "payee", "expiry".
    static QString caseName(CardField field);
    bool isEditing() const;
    // Shows the editor or the display as the pane's edit says.
    void sync();
    void beginEditing();
    void commit();
    void clearValue();
    void cancel();

    QLineEdit* textField() const { return typed; }
    QDateEdit* dayField() const { return day; }
    QPushButton* saveButton() const { return saveBtn; }
    QLabel* hint() const { return amountHint; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDisplay();
    void buildEditor();
    void refreshHint();
    bool typedField() const { return field_ == CardField::total || field_ == CardField::payee; }

    CardField field_;
    DocumentCard card;
    std::optional<SQLValue> read;
    Shared shared;
    QWidget* display = nullptr;
    QWidget* editor = nullptr;
    QLineEdit* typed = nullptr;
    QDateEdit* day = nullptr;
    QPushButton* saveBtn = nullptr;
    QLabel* amountHint = nullptr;
};

} // namespace qor
