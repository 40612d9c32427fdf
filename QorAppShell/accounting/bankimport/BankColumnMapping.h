#pragma once

#include <bank/BankCSV.h>

#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace qor {

// "one" keeps or takes a single amount column and drops the debit and credit pair; "two" turns the
// amount column into the money-out column. The direction column stays either way.
BankCSVMapping withAmountLayout(BankCSVMapping mapping, const QString& layout);
// The fee picker's value of a column and of how its fee is written: "3:off" taken off the amount,
// "3:add" added to it; the empty value is no fee.
QString feeValue(std::int64_t column, bool takenOff);
BankCSVMapping withFee(BankCSVMapping mapping, const QString& value);
// "First row has column names", or the numbered row when the header row is set.
QString headerRowTitle(std::optional<std::int64_t> headerRow);
// A picker's value read back as a column: digits with an optional sign, else none.
std::optional<std::int64_t> chosenColumn(const QString& value);
// What is wrong with a date pattern typed in the sheet, or none for a usable one (or an empty text,
// which leaves the dates to the usual forms).
std::optional<QString> datePatternProblem(const QString& pattern);

// The import sheet's column pickers and reading options. Every choice is handed straight back
// through changed; the sheet sets the mapping again, which redraws the block.
class BankColumnMapping : public QWidget {
    Q_OBJECT
public:
    using Changed = std::function<void(const BankCSVMapping&)>;
    BankColumnMapping(Changed changed, QWidget* parent = nullptr);
    // The names of the columns, the separator the file's rows are split at, the code page the
    // file's bytes suggest when it is in no Unicode encoding (empty when it is), and the record types
    // read from the mapping's record-type column (none while it is not read yet). The fee's pickers
    // show where the mapping has a fee or feeOffered says the file names one: most files have none.
    // "Charges are positive" is offered only where it turns some line: not where every line writes
    // its own sign.
    void setMapping(const BankCSVMapping& mapping, const QStringList& names, const std::string& delimiter,
                    const std::string& codePage = {}, const BankRecordTypes& recordTypes = {}, bool feeOffered = false,
                    bool signsTurn = true);
    // Told whenever the person picks a date column, the same one as before too.
    void onDateChosen(std::function<void()> chosen) { dateChosen = std::move(chosen); }
    // Takes the keyboard to the date column's picker.
    void focusDate();

private:
    void rebuild();
    QWidget* patternColumn();
    QWidget* pickerColumn(const QString& title, std::vector<PopupOption> options, const QString& selection,
                          std::function<void(BankCSVMapping&, const QString&)> write);
    Changed changed;
    std::function<void()> dateChosen;
    BankCSVMapping mapping;
    QStringList names;
    std::string delimiter;
    std::string codePage;
    BankRecordTypes recordTypes;
    bool feeOffered = false;
    bool signsTurn = true;
    QWidget* datePicker = nullptr;
    QLineEdit* patternField = nullptr;
    QString patternProblem;
    QVBoxLayout* layout;
    QWidget* content = nullptr;
};

} // namespace qor
