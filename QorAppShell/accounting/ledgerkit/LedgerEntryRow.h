#pragma once

// One journal entry in the journal table: its number, day, memo, state and total, its actions and
// context menu; opened, one row per journal line with the line's account and amount.

#include <books/JournalEntry.h>
#include <books/LedgerAccount.h>

#include <QString>
#include <functional>
#include <map>
#include <utility>

class QMenu;
class QStandardItemModel;
class QWidget;

namespace qor {

class LedgerTable;

struct LedgerEntryRow {
    JournalEntry entry;
    const std::map<std::int64_t, LedgerAccount>* accounts = nullptr;
    bool open = false;
    std::function<void()> toggle;
    std::function<void()> document; // none without a source document
    std::function<void()> reverse;  // none when the entry cannot be reversed here

    // The sum of the lines' debits.
    std::int64_t total() const;
    // A stored "yyyy-MM-dd" day in the person's locale; any other text unchanged.
    static QString dayText(const std::string& date);
    QString spokenLabel() const;
    // "6110 Rent, debit $12.50"; a missing account reads "Account 12" with an empty code.
    QString lineLabel(const JournalLine& line) const;
    // The code and name of the account; an empty code and "Account 12" for one the chart lacks.
    std::pair<QString, QString> account(std::int64_t id) const;
    // The entry's row, and its lines' rows when open, at the model's end; the first row's number.
    int appendTo(QStandardItemModel* model) const;
    // The row's controls (the number with its chevron, the status, the actions) over the table's
    // cells, and the open lines' spans, once the table shows the model with the entry's first row.
    void attachTo(LedgerTable* table, int row) const;
    QMenu* menu(QWidget* parent) const;
};

} // namespace qor
