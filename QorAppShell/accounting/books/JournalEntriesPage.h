#pragma once

// The journal: every entry of the books, newest first, fifty to a page, filtered by state. An
// entry opens to show its lines; entries are written by hand, reversed after a confirmation,
// and the whole journal is saved as a CSV file.

#include <books/JournalPage.h>
#include <books/LedgerAccount.h>

#include "accounting/ledgerkit/BuiltInTurns.h"
#include "accounting/ledgerkit/LedgerEntryRow.h"
#include "accounting/ledgerkit/NextTurn.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

class QStandardItemModel;

namespace qor {

class LedgerFilters;
class LedgerPager;
class LedgerTable;
class LedgerTitle;
class QueryError;

struct LedgerJournal {
    JournalPage page;
    std::map<std::int64_t, LedgerAccount> accounts;
};

class JournalEntriesPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 50;
    using Open = std::function<void(std::int64_t)>;
    explicit JournalEntriesPage(Open open, QWidget* parent = nullptr);

    // "Posted": entries none reverses; "Reversed": entries another reverses; else every entry.
    static std::optional<bool> reversedFilter(const QString& status);
    // The last page that holds entries of the count.
    static int lastPage(std::int64_t matching);
    // The message of the reversal's confirmation.
    static QString reverseMessage(const JournalEntry& entry);

    void reload();
    void setStatus(const QString& status);
    void setPage(int page);
    int page() const { return pageNumber; }
    void toggle(std::int64_t id);
    bool isExpanded(std::int64_t id) const { return expanded.contains(id); }
    const std::optional<LedgerJournal>& journal() const { return loaded; }
    void newEntry();
    // Asks to confirm, then reverses.
    void askToReverse(const JournalEntry& entry);
    void reverse(const JournalEntry& entry);
    // Writes the whole journal to the file, behind a byte-order mark.
    void exportJournal(const QString& path);
    LedgerTable* table() const { return grid; }

signals:
    void loadFinished();
    void reversed();
    void exported(bool ok);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void display(const LedgerJournal& journal);
    // The rows at once; their controls a few rows a turn, from this turn or the next, then done.
    void fillRows(std::function<void()> done = {}, BuiltInTurns::First controls = BuiltInTurns::First::now);
    void chooseExportFile();

    Open open;
    QString status = QStringLiteral("All");
    int pageNumber = 0;
    std::set<std::int64_t> expanded;
    std::optional<LedgerJournal> loaded;
    NextTurn<LedgerJournal> arrivals{this, [this](const LedgerJournal& journal) { display(journal); }};
    std::vector<std::pair<LedgerEntryRow, int>> shownRows; // with each entry's first row in the model
    LedgerTitle* title;
    QWidget* exportButton;
    LedgerFilters* filters;
    QueryError* failure;
    LedgerTable* grid;
    QStandardItemModel* rows;
    QWidget* empty = nullptr;
    LedgerPager* pager;
    QObject* writes;
    BuiltInTurns* attaching;
};

} // namespace qor
