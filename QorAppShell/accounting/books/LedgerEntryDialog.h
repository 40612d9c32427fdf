#pragma once

// The sheet in which a journal entry is written by hand, or a recurring template created or
// changed: a date, a description and lines of debits and credits, with live totals and notes.
// In template mode a schedule block adds the frequency and an optional last run.

#include "accounting/ledgerkit/LedgerEntryForm.h"

#include <books/LedgerAccount.h>
#include <books/RecurringEntry.h>

#include <QDate>
#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qor {

class LedgerAmountLabel;

class PayablesDateField;
class PopupSelect;

class LedgerEntryDialog : public QDialog {
    Q_OBJECT
public:
    LedgerEntryDialog(std::vector<LedgerAccount> accounts, std::optional<RecurringEntry> templ,
                      std::function<void()> created, QWidget* parent = nullptr);

    // The notes under the lines, in order: fewer than two complete lines, the form's problem, the
    // difference or the missing description, a last run before the first, the save failure.
    static QStringList notes(const LedgerEntryForm& form, bool lastRunTooEarly, const QString& firstDay,
                             const std::optional<QString>& error);

    const LedgerEntryForm& form() const { return entry; }
    void setForm(LedgerEntryForm form);
    void addLine();
    void removeLine(const QUuid& id);
    void setDay(const QDate& day);
    void setEnds(bool ends, const QDate& last = {});
    QStringList shownNotes() const;
    QString statusText() const;
    QPushButton* saveButton() const { return save; }
    bool locked() const { return lockedTemplate; }
    void submit();

signals:
    void failed();

private:
    void buildLines();
    QWidget* lineRow(const LedgerEntryForm::Line& line, int number);
    void refresh();
    bool lastRunTooEarly() const;

    std::vector<LedgerAccount> accounts;
    std::optional<RecurringEntry> templ;
    std::function<void()> created;
    LedgerEntryForm entry;
    std::optional<QString> error;
    bool lockedTemplate = false;
    bool saving = false;
    PayablesDateField* date;
    QLineEdit* description;
    PopupSelect* frequency = nullptr;
    QCheckBox* ends = nullptr;
    PayablesDateField* end = nullptr;
    QScrollArea* scroll;
    QWidget* linesHost;
    QVBoxLayout* lineRows;
    LedgerAmountLabel* debitTotal;
    LedgerAmountLabel* creditTotal;
    QLabel* status;
    QVBoxLayout* noteRows;
    QPushButton* save;
};

} // namespace qor
