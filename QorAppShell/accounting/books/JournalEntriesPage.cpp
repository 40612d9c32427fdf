/*
 * Shows the ledger journal a page at a time in a table whose entries expand, and lets the user
 * create, reverse and export entries. A new filter, another page, a library change or the entry
 * dialog's callback leads to reload, which reads one page and the accounts together. display takes
 * such a result, corrects the page number and has fillRows rebuild the table. The loaded journal
 * is shared state: fillRows needs it set, while toggle, the context menu and newEntry cope without
 * it. Toggling an entry rebuilds the rows from that state, with no new read.
 */
#include "accounting/books/JournalEntriesPage.h"

#include "appcore/LibraryChanges.h"
#include "appcore/AppTasks.h"
#include "appcore/LedgerText.h"
#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "states/EmptyState.h"
#include "accounting/books/LedgerEntryDialog.h"
#include "accounting/ledgerkit/LedgerEntryRow.h"
#include "helpers/CalendarLogic.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "helpers/LedgerCSVExport.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "accounting/ledgerkit/LedgerPager.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "controls/PageAction.h"
#include "controls/PageBody.h"
#include "appearance/QorButtonStyle.h"
#include "states/QueryError.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>

#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

namespace qor {
namespace {

// Position matters here: narrowToContents addresses these columns by index, and each row model
// takes its column count from this list. Moving or inserting a column means changing those indices
// too. Description is the one column with no width of its own.
const std::vector<LedgerColumn> journalColumns = {
    {QStringLiteral("Entry #"), 112, std::nullopt, false, false},
    {QStringLiteral("Date"), 112, std::nullopt, false, false},
    {QStringLiteral("Description"), std::nullopt, std::nullopt, false, false},
    {QStringLiteral("Status"), 104, std::nullopt, false, false},
    {QStringLiteral("Debit"), 136, std::nullopt, true, false},
    {QStringLiteral("Credit"), 136, std::nullopt, true, false},
    {QStringLiteral("Actions"), 104, std::nullopt, false, false},
};

// How narrow each column may become before the table scrolls sideways, from what the page's rows
// hold: the number beside its chevron, the widest state and amount, the actions of the row that has
// most. The day keeps its width, and the memo wraps in at least this much.
constexpr int leastMemo = 120;

// Measures the page's rows before the table gets them and sets the least widths of every column
// but the date, index 1. With two actions in some row, the last column needs at least 16 + 2 * 28
// + 2 + 4 = 78 pixels.
void narrowToContents(LedgerTable& table, const std::vector<std::pair<LedgerEntryRow, int>>& rows) {
    const QFont body = appBodyFont();
    const QFontMetrics numbers(body);
    // Starting at one action keeps room for a button even when no row has any, and keeps the gap
    // term (actions - 1) * 2 from going negative.
    int number = 0, amount = 0, actions = 1;
    for (const auto& [row, at] : rows) {
        number = std::max(number, numbers.horizontalAdvance(QStringLiteral("#%1").arg(row.entry.id)));
        amount = std::max(amount, tabularWidth(body, ledgerMoneyText(row.total(), false)));
        // Reversing and following a transaction share one slot, so a row counts two actions at
        // most: its document and one of those.
        actions = std::max(actions, (row.document ? 1 : 0) + (row.reverse || row.entry.followsTransaction ? 1 : 0));
    }
    // A pill is its text at 12 medium with 10 of padding and a 1-pixel border on either side.
    const QFontMetrics pill(appFont(12, QFont::Medium));
    // Both states are measured whatever the page holds, so this column's least width does not
    // change with the filter.
    const int state =
        std::max(pill.horizontalAdvance(QStringLiteral("Posted")), pill.horizontalAdvance(QStringLiteral("Reversed")));
    table.setNarrowest(0, 4 + 28 + 2 + number + 4 + 8);
    table.setNarrowest(2, leastMemo);
    table.setNarrowest(3, 16 + state + 22 + 4 + 4);
    table.setNarrowest(4, 32 + amount + 2);
    table.setNarrowest(5, 32 + amount + 2);
    table.setNarrowest(6, 16 + actions * 28 + (actions - 1) * 2 + 4);
}

} // namespace

// Turns the filter's label into what journalPage takes: false for entries not reversed, true for
// reversed ones, none for no restriction. "All" and any unknown label fall through to none. The
// labels must match those given to LedgerFilters.
std::optional<bool> JournalEntriesPage::reversedFilter(const QString& status) {
    if (status == QStringLiteral("Posted")) return false;
    if (status == QStringLiteral("Reversed")) return true;
    return std::nullopt;
}

// Zero-based index of the last page. The minus one keeps a full page from opening an empty one
// after it: if pageSize were 50, 50 matches would give 0 and 51 would give 1. With no matches the
// result is held at 0.
int JournalEntriesPage::lastPage(std::int64_t matching) {
    return static_cast<int>(std::max<std::int64_t>(0, (matching - 1) / pageSize));
}

// The wording has to agree with reverse, which uses the same documentID test to decide whether
// today's date is passed to the store.
QString JournalEntriesPage::reverseMessage(const JournalEntry& entry) {
    return QStringLiteral("A new entry dated ") +
           (entry.documentID ? QStringLiteral("the same day") : QStringLiteral("today")) +
           QStringLiteral(" cancels this one, and this one is marked Reversed. Both stay in your books.");
}

// Builds every widget before the first reload, because the read's callback uses the failure
// notice, table, pager and export button without checking them. The export button, failure notice
// and pager start hidden until a result says otherwise.
JournalEntriesPage::JournalEntriesPage(Open o, QWidget* parent)
    : QWidget(parent), open(std::move(o)), writes(new QObject(this)), attaching(new BuiltInTurns(this)) {
    setObjectName(QStringLiteral("accounting.section.journalEntries"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);
    title = new LedgerTitle(QStringLiteral("Journal Entries"), std::nullopt,
                            QStringLiteral("Each entry records money moving between accounts: what one account gains "
                                           "(debit) another gives (credit), so the two sides always match."),
                            body);
    auto* exporting = makeButton(QStringLiteral("Export CSV\u2026"), ButtonVariant::outline, true, title);
    exporting->setObjectName(QStringLiteral("journal.export"));
    exporting->setIcon(symbolIcon(QStringLiteral("square.and.arrow.up")));
    exporting->setToolTip(QStringLiteral("Save the journal as a spreadsheet (CSV) file"));
    connect(exporting, &QPushButton::clicked, this, &JournalEntriesPage::chooseExportFile);
    exporting->hide();
    exportButton = exporting;
    title->addAction(exporting);
    auto* add = makeButton(QStringLiteral("New Entry\u2026"), ButtonVariant::primary, true, title);
    add->setObjectName(QStringLiteral("journal.new"));
    setButtonSymbol(add, QStringLiteral("plus"));
    add->setToolTip(QStringLiteral("New journal entry"));
    connect(add, &QPushButton::clicked, this, &JournalEntriesPage::newEntry);
    title->addAction(add);
    body->addSection(title);
    filters =
        new LedgerFilters({QStringLiteral("All"), QStringLiteral("Posted"), QStringLiteral("Reversed")}, status, body);
    connect(filters, &LedgerFilters::chosen, this, &JournalEntriesPage::setStatus);
    body->addSection(filters);
    failure = new QueryError(
        std::nullopt, QStringLiteral("Couldn\u2019t read the journal"), [this] { reload(); }, body);
    failure->hide();
    body->addSection(failure);
    grid = new LedgerTable(journalColumns, false, body);
    rows = new QStandardItemModel(0, static_cast<int>(journalColumns.size()), this);
    grid->setModel(rows);
    grid->setLoading(true);
    grid->setOpenAction([this](const QVariant& id) { toggle(id.toLongLong()); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A point below the last row gives row -1, whose index is invalid and yields no id, so no
        // menu opens there. The id is read from column 0 whichever column was clicked.
        const QVariant id = rows->index(grid->rowAt(at.y()), 0).data(LedgerTable::idRole);
        if (!id.isValid() || !loaded) return;
        for (const JournalEntry& entry : loaded->page.entries)
            if (entry.id == id.toLongLong()) {
                // This row is made just for its menu, with empty document and reverse callbacks.
                // The entry is captured by value because the menu stays open after this handler
                // returns.
                LedgerEntryRow row{
                    entry, &loaded->accounts, isExpanded(entry.id), [this, entry] { toggle(entry.id); }, {}, {}};
                QMenu* menu = row.menu(this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(grid->viewport()->mapToGlobal(at));
            }
    });
    connect(grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        const QVariant id = rows->index(index.row(), 0).data(LedgerTable::idRole);
        if (id.isValid()) toggle(id.toLongLong());
    });
    body->addSection(grid);
    pager = new LedgerPager(pageSize, 0, body);
    pager->hide();
    connect(pager, &LedgerPager::pageChanged, this, &JournalEntriesPage::setPage);
    body->addSection(pager);
    layout->addWidget(body);
    LibraryChanges::onChange(this, ledgerChanges, [this] { reload(); });
    reload();
}

// Offers the new-entry action to the surrounding window each time the page is shown; with no
// FocusedValues to be found, nothing is published.
void JournalEntriesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PageActionSet set;
    set.newAction = PageAction{QStringLiteral("New Journal Entry"), [this] { newEntry(); }, std::nullopt, false};
    if (auto* values = FocusedValues::find(this)) {
        values->pageActions(set);
        values->publish();
    }
}

void JournalEntriesPage::setStatus(const QString& chosen) {
    if (chosen == status) return;
    // Set before the filter control is updated, so that a chosen signal coming back from
    // setSelection would stop at the test above rather than start a second read.
    status = chosen;
    filters->setSelection(chosen);
    // The old page may not exist under the new filter, so paging starts over.
    pageNumber = 0;
    reload();
}

void JournalEntriesPage::setPage(int number) {
    if (number == pageNumber) return;
    // A number past the end is not refused here; display corrects it once the count of matches is
    // known.
    pageNumber = number;
    reload();
}

// Filter and offset are worked out now and captured by value, so the read keeps the values of this
// call even if the page or status changes meanwhile. The cast comes before the multiplication,
// which is thus done in 64 bits.
void JournalEntriesPage::reload() {
    AppTasks::shared().libraryRead(
        this,
        [filter = reversedFilter(status), offset = static_cast<std::int64_t>(pageNumber) * pageSize](ImportStore& s) {
            LedgerJournal journal;
            journal.page = s.journal().journalPage(filter, pageSize, offset);
            for (LedgerAccount& account : s.chart().accounts())
                journal.accounts.emplace(account.id, std::move(account));
            return journal;
        },
        [this](const Outcome<LedgerJournal>& outcome) {
            if (!outcome.ok()) {
                // Without a loaded journal, toggle just records the change and the context menu
                // stays shut, so nothing acts on entries from before the failure.
                loaded.reset();
                arrivals.drop();
                failure->setText(QStringLiteral("Couldn\u2019t read the journal"), userMessage(outcome.error()));
                failure->show();
                grid->hide();
                pager->hide();
                exportButton->hide();
                if (empty) empty->hide();
                emit loadFinished();
                return;
            }
            arrivals.arrive(outcome.value());
        });
}

// Takes one finished read to the screen, unless the page asked for no longer exists.
void JournalEntriesPage::display(const LedgerJournal& journal) {
    const int last = lastPage(journal.page.matching);
    // Entries can leave the filter between reads. If pageSize were 50 and matches fell from 101 to
    // 100 while page 2 was open, the last page would be 1, so that page is read instead. Returning
    // here leaves the old rows in place, and loadFinished waits for the second read.
    if (std::min(last, pageNumber) != pageNumber) {
        pageNumber = std::min(last, pageNumber);
        reload();
        return;
    }
    // Must come before fillRows, which takes its entries and accounts from this copy rather than
    // from the argument.
    loaded = journal;
    failure->hide();
    // Depends on all entries, not the matching ones, because the export ignores the filter: an
    // empty "Reversed" list can still be exported.
    exportButton->setVisible(journal.page.all >= 1);
    pager->setTotal(static_cast<int>(journal.page.matching));
    pager->setPage(pageNumber);
    pager->setVisible(journal.page.matching > pageSize);
    // The table takes the new rows in this turn; their controls come from the next, so that making
    // the rows, laying them out and drawing them are not one long turn.
    fillRows([this] { emit loadFinished(); }, BuiltInTurns::First::nextTurn);
}

// Rebuilds the table from the loaded journal, which must be set: display has just stored it and
// toggle checks for it. The callback may be empty.
void JournalEntriesPage::fillRows(std::function<void()> done, BuiltInTurns::First controls) {
    // Steps still pending from an earlier fill look up shownRows by index and attach to the table,
    // so they have to end before either changes.
    attaching->stop();
    grid->setLoading(false);
    // Spans belong to the view and not to the model, so a new model alone would not remove them.
    grid->clearSpans();
    // The pointer is cleared along with retiring the widget, so that a later failed read does not
    // try to hide one that is gone.
    retireWidget(std::exchange(empty, nullptr));
    const std::vector<JournalEntry>& entries = loaded->page.entries;
    if (entries.empty()) {
        grid->hide();
        const bool all = status == QStringLiteral("All");
        // Under a filter the text uses its label, as in "No posted entries", and there is no
        // button, since entries may well exist under All.
        empty = new EmptyState(
            QStringLiteral("book"),
            all ? QStringLiteral("No journal entries yet")
                : QStringLiteral("No ") + status.toLower() + QStringLiteral(" entries"),
            all ? QStringLiteral("Post to Books on Transactions adds them, or create one here.")
                : QStringLiteral("Choose All to see every entry."),
            all ? std::optional<EmptyState::Action>({QStringLiteral("New Entry\u2026"), [this] { newEntry(); }})
                : std::nullopt,
            grid->parentWidget());
        empty->setObjectName(QStringLiteral("journal.empty"));
        // Placed directly after the hidden table, so the message appears where the rows would be.
        // The cast relies on the table's parent having a vertical box layout.
        static_cast<QVBoxLayout*>(grid->parentWidget()->layout())
            ->insertWidget(grid->parentWidget()->layout()->indexOf(grid) + 1, empty);
        if (done) done();
        return;
    }
    grid->show();
    // The rows go into a model of their own before the table sees it, so that it lays them out
    // once; their controls follow, over the rows the table shows.
    auto* fresh = new QStandardItemModel(0, static_cast<int>(journalColumns.size()), this);
    std::vector<std::pair<LedgerEntryRow, int>> made;
    made.reserve(entries.size());
    for (const JournalEntry& entry : entries) {
        // The row keeps a pointer to the loaded accounts, while its callbacks carry copies of the
        // id, document or entry and so do not depend on this loop's references.
        LedgerEntryRow row{entry, &loaded->accounts, isExpanded(entry.id), [this, id = entry.id] { toggle(id); }, {},
                           {}};
        if (entry.sourceDocument)
            row.document = [this, document = *entry.sourceDocument] {
                if (open) open(document);
            };
        // An entry that cancels another, has already been cancelled or follows a transaction gets
        // no reverse callback.
        if (!entry.reverses && !entry.reversedBy && !entry.followsTransaction)
            row.reverse = [this, entry] { askToReverse(entry); };
        const int at = row.appendTo(fresh);
        made.emplace_back(std::move(row), at);
    }
    // Qt does not delete a view's old selection model when setModel installs a new one, so it is
    // remembered here and deleted after the switch.
    QItemSelectionModel* selection = grid->selectionModel();
    narrowToContents(*grid, made);
    grid->setModel(fresh);
    delete selection;
    // The click and menu handlers read the rows member when they run, so they find the new model
    // from here on.
    std::exchange(rows, fresh)->deleteLater();
    shownRows = std::move(made);
    grid->updateGeometry();
    // Attaches the controls step by step. Each step finds its row in shownRows, which therefore
    // has to be filled before this and stay unchanged until the work ends or is stopped.
    attaching->start(
        static_cast<int>(shownRows.size()), 10,
        [this](int i) {
            const auto& [row, at] = shownRows[static_cast<std::size_t>(i)];
            row.attachTo(grid, at);
        },
        std::move(done), controls);
}

// Flips the entry's expansion: erase returns 0 when the id was not in the set, and then it is
// inserted. Without a loaded journal the change is still recorded, but nothing is redrawn.
void JournalEntriesPage::toggle(std::int64_t id) {
    if (!expanded.erase(id)) expanded.insert(id);
    if (!loaded) return;
    // Read before fillRows, because replacing the model loses the current row. It is put back by
    // id, as row numbers may shift when an entry opens or closes, and just when the table has the
    // focus.
    const QVariant cursor = grid->cursor();
    fillRows();
    if (cursor.isValid() && grid->hasFocus()) grid->selectRow(cursor);
}

// Hands the dialog its own list of the loaded accounts, ordered by code; accounts with equal codes
// keep their relative order. Before a successful read the list is empty and the dialog opens all
// the same.
void JournalEntriesPage::newEntry() {
    std::vector<LedgerAccount> accounts;
    if (loaded)
        for (const auto& [id, account] : loaded->accounts) accounts.push_back(account);
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const LedgerAccount& a, const LedgerAccount& b) { return a.code < b.code; });
    auto* dialog = new LedgerEntryDialog(
        accounts, std::nullopt, [this] { reload(); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void JournalEntriesPage::askToReverse(const JournalEntry& entry) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Reverse Journal Entry?"),
                                QStringLiteral("Reverse Journal Entry?"), QMessageBox::Cancel, window());
    box->setObjectName(QStringLiteral("journal.reverseConfirm"));
    box->setInformativeText(reverseMessage(entry));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(QStringLiteral("Reverse"), QMessageBox::AcceptRole);
    // open returns at once, so the entry is captured by value to last until the answer. Comparing
    // the clicked button means that Cancel or closing the box reverses nothing.
    connect(box, &QMessageBox::finished, this, [this, box, confirm, entry] {
        if (box->clickedButton() == confirm) reverse(entry);
    });
    box->open();
}

void JournalEntriesPage::reverse(const JournalEntry& entry) {
    // For an entry with a document no day is passed, leaving the date to the store; otherwise it
    // is the current day, taken when the user confirms and not when the box opened.
    const std::optional<std::string> day =
        entry.documentID ? std::nullopt
                         : std::optional<std::string>(calendarDayString(QDateTime::currentDateTime()).toStdString());
    AppTasks::shared().library(
        writes, [id = entry.id, day](ImportStore& s) { s.journal().reverseEntry(id, day); },
        [this](const Outcome<Done>& outcome) {
            // After a failure the page keeps its rows, and reversed is not emitted.
            if (!outcome.ok()) return presentLedgerAlert(this, userMessage(outcome.error()));
            reload();
            emit reversed();
        });
}

void JournalEntriesPage::chooseExportFile() {
    auto* panel = new QFileDialog(window(), QStringLiteral("Export Journal"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilter(QStringLiteral("CSV files (*.csv)"));
    // A name typed without an ending gets one: "books" is saved as "books.csv".
    panel->setDefaultSuffix(QStringLiteral("csv"));
    panel->selectFile(QStringLiteral("journal-entries.csv"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFileDialog::fileSelected, this, &JournalEntriesPage::exportJournal);
    panel->open();
}

// The store's journal text, byte for byte, behind a byte-order mark; written off the GUI thread.
void JournalEntriesPage::exportJournal(const QString& path) {
    // Stopping here emits no exported signal; once the task has started, its outcome is signalled
    // either way.
    if (path.isEmpty() || !ensureLibraryUnlocked(this)) return;
    AppTasks::shared().libraryRead(
        writes,
        [path](ImportStore& s) {
            const QByteArray bytes = csvFileData(QString::fromStdString(s.journal().journalCSV()));
            // QSaveFile writes to a temporary file and replaces the target on commit, so a failed
            // export leaves an existing file as it was. A short write counts as a failure too, and
            // the exception carries the reason to the outcome below.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw std::runtime_error("The journal file could not be written: " + file.errorString().toStdString());
        },
        [this](const Outcome<Done>& outcome) {
            if (!outcome.ok()) presentLedgerAlert(this, userMessage(outcome.error()));
            emit exported(outcome.ok());
        });
}

} // namespace qor

#include "moc_JournalEntriesPage.cpp"
