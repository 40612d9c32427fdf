/*
 * Runs the register page as a loop: a loader brings a packed snapshot of rows, derive() turns it
 * on the compute pool into a list of matching indexes and the unpacked rows of one page, and
 * redraw() paints the widgets from that result. Input changes the filter, the page number or the
 * checks and goes back through derive() or countChecks(). Category changes are written by the
 * loader's refresh and put on the undo stack; imports, posting, deleting and joining end in a
 * reload. The indexes in matching are positions in derivedRows, so the two must be replaced
 * together. Answers from buttons that a redraw may delete are queued until their click is over.
 */
#include "accounting/register/TransactionsPage.h"

#include "appearance/Announce.h"
#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "controls/Banner.h"
#include "controls/Checkbox.h"
#include "accounting/bankimport/BankImportSheet.h"
#include "states/EmptyState.h"
#include "controls/FlowLayout.h"
#include "accounting/ledgerkit/HeldForAssistiveTech.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "helpers/LedgerCSVExport.h"
#include "accounting/ledgerkit/LedgerChecklist.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "accounting/ledgerkit/SpacedSymbol.h"
#include "accounting/ledgerkit/LedgerPager.h"
#include "accounting/register/LedgerRulesSheet.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "controls/PageAction.h"
#include "controls/PageBody.h"
#include "appearance/QorButtonStyle.h"
#include "states/QueryError.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "accounting/register/TransactionsActions.h"
#include "accounting/register/TransactionsTable.h"
#include "appcore/Undo.h"
#include "appearance/TextHelpers.h"
#include "appearance/TextTone.h"

#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>
#include <store/books/BankLineStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/PostingStore.h>
#include <base/HomeCurrency.h>
#include <ledger/PostingSummary.h>

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <map>

namespace qor {
namespace {

namespace Actions = TransactionsActions;

void clearLayout(QVBoxLayout* layout) { retireLayoutItems(layout); }

// The menu starts empty and belongs to the button; fillMenu() gives it its actions later.
// InstantPopup opens it on a press, so the button needs no click handler of its own.
QToolButton* menuButton(const QString& name, int width, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedSize(width, 32);
    button->setMenu(new QMenu(button));
    return button;
}

// A button that opens a menu shows its own symbol and no arrow beside it.
void hideMenuArrow(QPushButton* button) {
    button->setStyleSheet(QStringLiteral("QPushButton::menu-indicator { image: none; width: 0; }"));
}

// A timer, not a posted call, so that the loop serves input between the steps; last runs in a
// turn of its own after them.
void makePopups(QObject* context, QList<QPointer<QComboBox>> lists, std::function<void()> last) {
    // One list is handled in each turn, so three lists take four turns, the fourth of which calls
    // last. The list and the callback are moved on from turn to turn, which is why the lambda is
    // mutable. Should context be destroyed, the waiting timer is dropped with it and last does not
    // run.
    QTimer::singleShot(std::chrono::milliseconds(1), context,
                       [context, lists = std::move(lists), last = std::move(last)]() mutable {
                           if (lists.isEmpty()) return last();
                           // A list deleted while it waited reads as null here and is passed over.
                           // view() is called for its side effect, the making of the pop-up; its
                           // result is not needed.
                           if (const QPointer<QComboBox> list = lists.takeFirst()) list->view();
                           makePopups(context, std::move(lists), std::move(last));
                       });
}

QLineEdit* field(const QString& name, const QString& placeholder, int width, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    edit->setFixedSize(width, 32);
    return edit;
}

} // namespace

TransactionsPage::TransactionsPage(Open o, const TransactionsOpening& opening, QWidget* parent)
    : QWidget(parent), open(std::move(o)), rows(new TransactionsLoader(this)), views(new QObject(this)),
      counts(new QObject(this)), writes(new QObject(this)) {
    setObjectName(QStringLiteral("accounting.section.transactions"));
    // The filter is set before build(), which copies it into the status picker and the text
    // fields. Set afterwards, the controls would show blanks while the rows were narrowed.
    filter.status = opening.status;
    filter.search = opening.search;
    filter.start = opening.start;
    filter.end = opening.end;
    build(opening);
    // New rows need a new derivation, while the two signals below only need a redraw. derive()
    // looks at the loader's phase itself, so it may be called before the rows are loaded.
    connect(rows, &TransactionsLoader::rowsChanged, this, &TransactionsPage::derive);
    // A load keeps an undo notice: the page's own write brings one through the change feed, and
    // the notice's Undo puts back only the rows it names, as Edit > Undo does.
    connect(rows, &TransactionsLoader::loaded, this, [this] { redraw(); });
    connect(rows, &TransactionsLoader::failed, this, [this] { redraw(); });
    connect(rows, &TransactionsLoader::refreshFailed, this,
            [this](const QString& message) { presentLedgerAlert(this, message); });
    LedgerRowCache::shared().onChange(this, [this] { reload(); });
    // The first load is asked for last, when the widgets exist and the handlers above are
    // connected to receive its result.
    reload();
}

// No undo step of the register outlives its page.
TransactionsPage::~TransactionsPage() {
    // registeredOn is set by registerUndo(), so a page that registered no step leaves the stack
    // alone. The steps reach the page through a guarded pointer and would do nothing once it is
    // gone, yet the menu would still offer them.
    if (registeredOn) registeredOn->clear();
    // A million rows take longer than a frame to free: the compute pool lets them go, unless its
    // queue is full.
    AppTasks::shared().tryCompute(
        [rows = std::exchange(derivedRows, nullptr),
         indexes = std::exchange(matching, std::make_shared<const std::vector<int>>())]() mutable {
            // The rows are freed here if these are the last pointers to them. A task that still
            // holds the same snapshot keeps it alive until that task ends.
            rows.reset();
            indexes.reset();
        });
}

// Builds the table's whole set of actions anew from the hooks, so a hook left empty leaves its
// table action empty too. build() calls this with no hooks, which gives the table its open action
// from the start.
void TransactionsPage::setHooks(Hooks h) {
    hooks = std::move(h);
    TransactionsTable::Actions actions;
    actions.open = open;
    // The table's actions come from its rows, which are the page's.
    auto find = [this](const QString& id) -> const TransactionRow* {
        // A plain search will do, since shownRows holds one page at most. Null means that the row
        // has left the page since the table named it, and the callers then do nothing. The pointer
        // is good until shownRows is next assigned, so it must not be stored.
        for (const TransactionRow& row : shownRows)
            if (row.id == id) return &row;
        return nullptr;
    };
    if (hooks.openDetail)
        actions.expand = [this, find](const QString& id) {
            if (const TransactionRow* row = find(id)) hooks.openDetail(row->txn);
        };
    if (hooks.pickCategory)
        actions.pickCategory = [this, find](const QString& id) {
            if (const TransactionRow* row = find(id)) hooks.pickCategory(row->txn);
        };
    grid->setActions(std::move(actions));
}

// Sections are added in the order in which they appear: title, notice, rule offer, joins,
// progress, filters, date warning, selection bar, failure, table, empty state and pager. Much of
// what is made here is shown, hidden and filled later by redraw() and the draw methods it calls.
void TransactionsPage::build(const TransactionsOpening&) {
    // Polished before its parts are made: a part polished while the page is built (shown or
    // measured) then takes its look from the page, instead of holding a sheet of its own that is
    // read and then dropped again when the page is shown.
    ensurePolished();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, false, this);
    title = new LedgerTitle(QStringLiteral("Transactions"), std::nullopt, std::nullopt, body);
    acceptButton = makeButton(QString(), ButtonVariant::outline, true, title);
    acceptButton->setObjectName(QStringLiteral("transactions.accept"));
    setSpacedButtonSymbol(acceptButton, QStringLiteral("sparkles"));
    acceptButton->setToolTip(QStringLiteral("Categorize each transaction as its document suggests"));
    connect(acceptButton, &QPushButton::clicked, this, &TransactionsPage::acceptSuggestions);
    title->addAction(acceptButton);
    moreButton = makeButton(QStringLiteral("More"), ButtonVariant::outline, true, title);
    moreButton->setObjectName(QStringLiteral("transactions.more"));
    setSpacedButtonSymbol(moreButton, QStringLiteral("ellipsis.circle"));
    moreButton->setToolTip(
        QStringLiteral("Export the transactions shown, import a bank\u2019s CSV file, or see your rules"));
    auto* more = new QMenu(moreButton);
    exportAction = more->addAction(symbolIcon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Export\u2026"),
                                   this, [this] {
                                       // open() returns at once, and the path arrives later
                                       // through fileSelected; a cancelled panel sends none. The
                                       // panel deletes itself on closing, so no pointer to it is
                                       // kept.
                                       auto* panel = new QFileDialog(window(), QStringLiteral("Export Transactions"));
                                       panel->setAcceptMode(QFileDialog::AcceptSave);
                                       panel->setNameFilter(QStringLiteral("CSV files (*.csv)"));
                                       panel->setDefaultSuffix(QStringLiteral("csv"));
                                       panel->selectFile(QStringLiteral("transactions.csv"));
                                       panel->setAttribute(Qt::WA_DeleteOnClose);
                                       connect(panel, &QFileDialog::fileSelected, this, &TransactionsPage::exportTo);
                                       panel->open();
                                   });
    more->addAction(symbolIcon(QStringLiteral("square.and.arrow.down")), QStringLiteral("Import CSV\u2026"), this,
                    &TransactionsPage::importCSV);
    rulesAction = more->addAction(symbolIcon(QStringLiteral("wand.and.stars")), QStringLiteral("Rules\u2026"), this,
                                  &TransactionsPage::showRules);
    // Should the chooser not be made yet, it is made while the person reads the menu.
    connect(more, &QMenu::aboutToShow, this,
            [this] { QTimer::singleShot(0, this, [this] { BankImportSheet::prepareChooser(window()); }); });
    moreButton->setMenu(more);
    hideMenuArrow(moreButton);
    title->addAction(moreButton);
    postButton = makeButton(QStringLiteral("Post to Books"), ButtonVariant::primary, true, title);
    postButton->setObjectName(QStringLiteral("transactions.post"));
    setSpacedButtonSymbol(postButton, QStringLiteral("book"));
    postButton->setToolTip(
        QStringLiteral("Record categorized transactions in your books, for the Balance Sheet and other reports"));
    connect(postButton, &QPushButton::clicked, this, &TransactionsPage::askToPost);
    title->addAction(postButton);
    body->addSection(title);

    auto* notices = new QWidget(body);
    // This slot and the two after it are empty holders. drawNotice(), drawRuleOffer() and
    // drawJoins() clear and refill them whole, while the holder stays in the body and so keeps the
    // section's place.
    noticeSlot = new QVBoxLayout(notices);
    noticeSlot->setContentsMargins(0, 0, 0, 0);
    body->addSection(notices);
    auto* rules = new QWidget(body);
    ruleSlot = new QVBoxLayout(rules);
    ruleSlot->setContentsMargins(0, 0, 0, 0);
    body->addSection(rules);
    auto* joins = new QWidget(body);
    joinSlot = new QVBoxLayout(joins);
    joinSlot->setContentsMargins(0, 0, 0, 0);
    joinSlot->setSpacing(8);
    body->addSection(joins);

    // The bar under the text is not made here: redraw() adds it once the number of rows is known.
    progress = new QWidget(body);
    auto* progressLayout = new QVBoxLayout(progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(4);
    progressText = new QLabel(progress);
    progressText->setObjectName(QStringLiteral("transactions.progress"));
    progressText->setFont(appCaptionFont());
    keepTextTone(progressText, Theme::Color::mutedForeground);
    progressLayout->addWidget(progressText);
    body->addSection(progress);

    body->addSection(filterRow());
    // redraw() shows this while filter.reversed() holds. The dates stay in the filter as typed;
    // nothing swaps them.
    rangeWarning = new QLabel(QStringLiteral("End is before Start, so nothing matches."), body);
    rangeWarning->setObjectName(QStringLiteral("transactions.rangeWarning"));
    rangeWarning->setFont(appCaptionFont());
    keepTextTone(rangeWarning, Theme::Color::destructive);
    body->addSection(rangeWarning);
    selectionBar = new QWidget(body);
    selectionBar->setObjectName(QStringLiteral("transactions.selectionBar"));
    // Constructing the layout with the bar as parent installs it. drawSelectionBar() casts it back
    // to QHBoxLayout without a check, so a change of type here needs a change there.
    new QHBoxLayout(selectionBar);
    selectionBar->layout()->setContentsMargins(0, 0, 0, 0);
    // The bar keeps its room while nothing is checked, so that the rows under the pointer stay put
    // as it comes and goes: a button never shown holds the height its buttons take in the style.
    QSizePolicy keepRoom = selectionBar->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    selectionBar->setSizePolicy(keepRoom);
    selectionBarRoom = makeButton(QString(), ButtonVariant::primary, true, selectionBar);
    selectionBarRoom->setSizePolicy(keepRoom);
    // As its size is kept while hidden, the button lends the row its height; the zero width keeps
    // it from taking width of its own.
    selectionBarRoom->setFixedWidth(0);
    selectionBarRoom->setFocusPolicy(Qt::NoFocus);
    selectionBarRoom->hide();
    selectionBar->layout()->addWidget(selectionBarRoom);
    selectionBar->hide();
    body->addSection(selectionBar);

    failure = new QueryError(
        std::nullopt, QStringLiteral("Couldn\u2019t read the transactions"), [this] { reload(); }, body);
    body->addSection(failure);
    // The table works on the page's own set of checks through this pointer and reports a change by
    // checksChanged, so there is no second copy to keep in step.
    grid = new TransactionsTable(&checks, body);
    grid->setLoading(true);
    connect(grid, &TransactionsTable::checksChanged, this, &TransactionsPage::countChecks);
    connect(grid, &LedgerTable::sortChanged, this, [this](const std::optional<LedgerSort>& sort) {
        // A new order leaves the page number and the checks as they are, because the same rows
        // still match.
        filter.sort = sort;
        derive();
    });
    body->addSection(grid, 1);
    holdForAssistiveTech(grid->parentWidget(), grid->headerBox());
    auto* emptyHolder = new QWidget(body);
    emptySlot = new QVBoxLayout(emptyHolder);
    emptySlot->setContentsMargins(0, 0, 0, 0);
    // Holder and table both stretch, but drawBody() shows at most one of them, so the one shown
    // gets the room.
    body->addSection(emptyHolder, 1);
    pager = new LedgerPager(TransactionsFilters::pageSize, 0, body);
    connect(pager, &LedgerPager::pageChanged, this, &TransactionsPage::setPage);
    body->addSection(pager);
    layout->addWidget(body);
    // These calls come last because they reach into the table, the slots, the pager and the menus
    // made above.
    setHooks({});
    drawRuleOffer();
    redraw();
}

// The status picker and the text fields work alike: they copy the present filter, change one part
// of it and hand the copy to setFilters(). The three menus are left empty here, as their choices
// come from the loaded rows; redraw() fills them.
QWidget* TransactionsPage::filterRow() {
    auto* row = new QWidget(this);
    // The shared field is taller than the filter row's 32 points and would lose its bottom edge;
    // one sheet for the row's fields is read once, not once for each.
    row->setStyleSheet(QStringLiteral("QLineEdit { min-height: 30px; max-height: 30px; }"));
    // The filters wrap onto more lines in a narrow window rather than widen it.
    auto* layout = new FlowLayout(8, row);
    layout->setContentsMargins(0, 0, 0, 0);
    statusPicker = new LedgerFilters(TransactionsFilters::statuses(), filter.status, row);
    connect(statusPicker, &LedgerFilters::chosen, this, [this](const QString& status) {
        TransactionsFilters next = filter;
        next.status = status;
        setFilters(next);
    });
    layout->addWidget(statusPicker);
    searchField = field(QStringLiteral("transactions.search"), QStringLiteral("Search\u2026"), 208, row);
    searchField->setToolTip(QStringLiteral("Search descriptions, categories and amounts"));
    searchField->setText(filter.search);
    connect(searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        TransactionsFilters next = filter;
        next.search = text;
        setFilters(next);
    });
    layout->addWidget(searchField);
    accountMenu = menuButton(QStringLiteral("transactions.account"), 192, row);
    typeMenu = menuButton(QStringLiteral("transactions.type"), 144, row);
    categoryMenu = menuButton(QStringLiteral("transactions.category"), 176, row);
    layout->addWidget(accountMenu);
    layout->addWidget(typeMenu);
    layout->addWidget(categoryMenu);
    startField = field(QStringLiteral("transactions.start"), QStringLiteral("Start date"), 128, row);
    endField = field(QStringLiteral("transactions.end"), QStringLiteral("End date"), 128, row);
    startField->setToolTip(QStringLiteral("Filter from a start date"));
    endField->setToolTip(QStringLiteral("Filter from a end date"));
    startField->setText(filter.start);
    endField->setText(filter.end);
    // One handler serves both fields, and the captured edit tells which end of the range to set.
    // The text goes in as typed, so a half-typed date passes through setFilters() too.
    for (QLineEdit* edit : {startField, endField})
        connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString& text) {
            TransactionsFilters next = filter;
            (edit == startField ? next.start : next.end) = text;
            setFilters(next);
        });
    layout->addWidget(startField);
    layout->addWidget(endField);
    return row;
}

void TransactionsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The file chooser takes tens of milliseconds to build: it is made while the person reads the
    // page shown, in a turn of its own, not when they open More or choose Import CSV….
    if (!std::exchange(chooserPlanned, true))
        QTimer::singleShot(std::chrono::milliseconds(300), this, [this] {
            // Its lists' pop-ups are made at a list's first change of style otherwise, which puts
            // them inside the restyle of this window when the appearance first switches, or inside
            // the chooser's own first restyle: each is made now, in a turn of its own, and the
            // chooser takes the window's sheet after them.
            QPointer<QFileDialog> chooser = BankImportSheet::prepareChooser(window());
            QList<QPointer<QComboBox>> lists;
            for (QComboBox* list : chooser->findChildren<QComboBox*>()) lists.append(list);
            // The chooser is held by a guarded pointer because several turns of the event loop
            // pass before this last step, and it may have been deleted by then.
            makePopups(this, std::move(lists), [chooser] {
                if (chooser) AppAppearances::takeSheetWhole(chooser);
            });
        });
    // The page offers its Find action again at each show event. Selecting the old text lets the
    // next typing replace it.
    PageActionSet set;
    set.find = [this] {
        searchField->setFocus(Qt::ShortcutFocusReason);
        searchField->selectAll();
    };
    if (auto* values = FocusedValues::find(this)) {
        values->pageActions(set);
        values->publish();
    }
}

void TransactionsPage::reload() { rows->load(); }

// For writes that did not go through rows->refresh(): import, posting, deleting and joining. The
// shared row cache is told of the write before the load is asked for.
void TransactionsPage::reloadWritten() {
    LedgerRowCache::shared().written();
    reload();
}

// Takes a complete new filter and works out for itself what has changed, so callers copy the
// present one and alter a part. An equal filter returns at once, which costs no derivation and
// also ends the echo from the controls set below.
void TransactionsPage::setFilters(const TransactionsFilters& next) {
    if (next == filter) return;
    const bool narrowed = next.status != filter.status || next.account != filter.account || next.type != filter.type ||
                          next.categoryName != filter.categoryName || next.search != filter.search ||
                          next.start != filter.start || next.end != filter.end;
    // Stored before the controls are updated. Setting a field's text emits textChanged, whose
    // handler calls this method again; it then finds a filter equal to this one and returns.
    // Stored later, that inner call would take the change for a new one.
    filter = next;
    // Another set of matching rows starts at its first page and without checks, which could
    // otherwise stay on rows that the new filter hides. A change of the sort order alone does not
    // come here.
    if (narrowed) {
        page = 0;
        checks.clear();
        checkedNow = {};
    }
    if (statusPicker->selection() != filter.status) statusPicker->setSelection(filter.status);
    if (searchField->text() != filter.search) searchField->setText(filter.search);
    if (startField->text() != filter.start) startField->setText(filter.start);
    if (endField->text() != filter.end) endField->setText(filter.end);
    derive();
}

// The number is kept as it was asked for. derive() fits it to the number of matching rows, and the
// page that is really on screen is kept apart in shownPage.
void TransactionsPage::setPage(int number) {
    page = number;
    derive();
}

// page is the wanted number and this is what the present number of matching rows makes of it, so
// page itself need not be corrected when the rows become fewer.
int TransactionsPage::pageInUse() const {
    return TransactionsFilters::pageInUse(page, static_cast<int>(matching->size()));
}

namespace {

using Checked = TransactionsPage::Checked;

// What a derivation hands the page: the filtered rows, the page's rows unpacked, and the checks
// counted among the filtered rows when those are new.
struct View {
    std::shared_ptr<const std::vector<int>> matching;
    int page = 0;
    std::vector<TransactionRow> rows;
    // Null when the filtered rows were reused; the page then keeps the count it has.
    std::shared_ptr<const Checked> checked;
    std::shared_ptr<const std::set<QString>> checkedFrom;
};

// Reads the number straight from the packed id where it can: "import-42" gives 42 without
// unpacking the row. Other ids take the slower way, which unpacks the whole transaction and looks
// at its bankImport, and give nothing when it has none.
std::optional<std::int64_t> bankLineID(const PackedTransactions& rows, std::size_t i) {
    // A bank line's row id is "import-" and the line's id.
    constexpr std::string_view prefix = "import-";
    const std::string_view id = rows.id(i);
    std::int64_t line = 0;
    // from_chars reports an error when no number follows the prefix or when it does not fit 64
    // bits. The row is then unpacked as if the prefix were not there, rather than given a wrong
    // id.
    if (id.starts_with(prefix) &&
        std::from_chars(id.data() + prefix.size(), id.data() + id.size(), line).ec == std::errc())
        return line;
    const LedgerTransaction txn = rows.transaction(i);
    return txn.bankImport ? std::optional(txn.bankImport->id) : std::nullopt;
}

// Adds one row to the three tallies, which may differ in size. Five checked rows, of which one is
// covered and two came from a bank file, give five rows, a categorisable count of 4 and two
// imported ids. i is a position in the packed rows, not in matching.
void addChecked(Checked& checked, const PackedTransactions& rows, int i) {
    checked.rows.push_back(i);
    const PackedTransactions::Entry& entry = rows.entry(static_cast<std::size_t>(i));
    if (!entry.has(PackedTransactions::covered)) ++checked.categorisable;
    if (entry.has(PackedTransactions::imported))
        if (auto line = bankLineID(rows, static_cast<std::size_t>(i))) checked.imported.push_back(*line);
}

// Walks the filtered rows and looks their ids up in the set, not the other way round. So a checked
// id that the filter leaves out is not counted, and the result follows the order of matching.
Checked checkedAmong(const PackedTransactions& rows, const std::vector<int>& matching, const std::set<QString>& ids) {
    Checked checked;
    // With nothing checked, the walk over what may be a million rows is spared.
    if (ids.empty()) return checked;
    for (int i : matching) {
        const std::string_view id = rows.id(static_cast<std::size_t>(i));
        if (ids.contains(QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())))) addChecked(checked, rows, i);
    }
    return checked;
}

} // namespace

// The filtered, sorted rows and the page's rows are worked out on the compute pool when the rows or
// an input change, never on paint; the newest request wins. A page turn reuses the filtered rows.
void TransactionsPage::derive() {
    // Without loaded rows there is nothing to filter. Waiting work is dropped first, so that a
    // late result cannot bring old rows back, and then the state is emptied and drawn.
    if (rows->phase() != TransactionsLoader::Phase::loaded) {
        AppTasks::shared().drop(views);
        AppTasks::shared().drop(counts);
        // The dropped count would have cleared this flag in its own callback. Left true, it would
        // keep settled() false after the next load.
        counting = false;
        derivedFor.reset();
        // The rows shown before may be the last hold on a million rows: the compute pool lets them go.
        releaseOffWindow(std::exchange(derivedRows, nullptr),
                         std::exchange(matching, std::make_shared<const std::vector<int>>()));
        shownRows.clear();
        checkedNow = {};
        return redraw();
    }
    // The title's actions read what is known of all rows, which needs no derivation.
    drawTitleActions();
    // The version and the filter travel with the task and become derivedFor when its result
    // arrives. Reuse and settled() thus compare with what the result was made from, not with a
    // filter that may have changed while the task ran.
    const Derived asked{rows->version(), filter};
    const bool reused = derivedFor && derivedFor->version == asked.version && derivedFor->filter == asked.filter;
    // The worker reads this snapshot and not the loader, which may move on to newer rows
    // meanwhile. The callback stores the same snapshot as derivedRows, so the indexes in matching
    // fit the rows they are used on.
    const std::shared_ptr<const PackedTransactions> snapshot = rows->snapshot();
    AppTasks::shared().compute(
        views,
        [snapshot, earlier = reused ? matching : nullptr, filter = filter, wanted = page, checkedIDs = checks.shared(),
         currency = HomeCurrency::cachedCode()] {
            View view;
            // A list handed over is shared as it is; otherwise the filter makes a new one from the
            // snapshot. The copies captured above keep the worker away from the page's own
            // members.
            view.matching = earlier ? earlier : std::make_shared<const std::vector<int>>(filter.filtered(*snapshot));
            const std::vector<int>& kept = *view.matching;
            // The page is fitted to the count just worked out, as the number asked for may lie
            // past the end once fewer rows match.
            view.page = TransactionsFilters::pageInUse(wanted, static_cast<int>(kept.size()));
            // If a page held 100 rows, page 2 would begin at index 200; with 230 matches the loop
            // would stop at 230 and unpack 30 rows. Rows outside the page stay packed.
            const std::size_t from = static_cast<std::size_t>(view.page) * TransactionsFilters::pageSize;
            for (std::size_t i = from; i < kept.size() && i < from + TransactionsFilters::pageSize; ++i)
                view.rows.push_back(
                    TransactionRow::make(snapshot->transaction(static_cast<std::size_t>(kept[i])), currency));
            // Checks are counted here for a new list only. On a reused list the earlier count
            // still holds, and a change of the checks goes through countChecks().
            if (!earlier) {
                view.checked = std::make_shared<const Checked>(checkedAmong(*snapshot, *view.matching, *checkedIDs));
                view.checkedFrom = checkedIDs;
            }
            return view;
        },
        [this, asked, snapshot](const Outcome<View>& outcome) {
            // Only a full pool refuses work, and only for a moment.
            if (!outcome.ok()) return QTimer::singleShot(20, this, &TransactionsPage::derive);
            const View& view = outcome.value();
            derivedFor = asked;
            // Both are exchanged at once: an index made for one snapshot would name another row,
            // or none, in a different one.
            releaseOffWindow(std::exchange(derivedRows, snapshot), std::exchange(matching, view.matching));
            shownPage = view.page;
            shownRows = view.rows;
            // A different set means that the checks have changed while the task ran. The count
            // that came is drawn for the moment, and countChecks() then replaces it with one for
            // the present set.
            const bool recount = view.checked && view.checkedFrom != checks.shared();
            if (view.checked) checkedNow = *view.checked;
            redraw();
            if (recount) countChecks();
        });
}

// Checks that all lie on the page are counted from its rows at once; others among the filtered
// rows on the compute pool.
void TransactionsPage::countChecks() {
    // Before the first derivation there is nothing to count among. The derivation counts the
    // checks itself when it runs.
    if (!derivedRows) return;
    const std::set<QString>& ids = checks.selected();
    Checked onPage;
    std::size_t found = 0;
    // shownPage and not page, because shownRows is the page last derived and a newer one may be on
    // its way. Row k on screen is entry from + k of matching.
    const std::size_t from = static_cast<std::size_t>(shownPage) * TransactionsFilters::pageSize;
    for (std::size_t k = 0; k < shownRows.size() && from + k < matching->size(); ++k) {
        if (!ids.contains(shownRows[k].id)) continue;
        ++found;
        addChecked(onPage, *derivedRows, (*matching)[from + k]);
    }
    // When as many checks are found on the page as there are in total, none lies elsewhere: three
    // found of three is settled here, three found of five goes to the pool. No checks at all gives
    // 0 == 0 and is settled here as well, which empties the bar.
    if (found == ids.size()) {
        // An older count still under way would otherwise arrive later and overwrite this one.
        AppTasks::shared().drop(counts);
        counting = false;
        checkedNow = std::move(onPage);
        drawSelectionBar();
        emit checksCounted();
        return;
    }
    // settled() answers false until the count is in. Meanwhile checkedNow and the bar keep their
    // earlier values.
    counting = true;
    AppTasks::shared().compute(
        counts,
        [snapshot = derivedRows, kept = matching, checkedIDs = checks.shared()] {
            return std::make_shared<const Checked>(checkedAmong(*snapshot, *kept, *checkedIDs));
        },
        [this](const Outcome<std::shared_ptr<const Checked>>& outcome) {
            // counting stays true through the retry, so the page does not pass for settled between
            // the two attempts.
            if (!outcome.ok()) return QTimer::singleShot(20, this, &TransactionsPage::countChecks);
            counting = false;
            checkedNow = *outcome.value();
            drawSelectionBar();
            emit checksCounted();
        });
}

// Collects the ids and their tallies in one pass on the pool, so no second count is needed
// afterwards. It shares the owner counts with countChecks(), so the two take each other's place
// instead of both answering.
void TransactionsPage::selectAllMatching() {
    if (!derivedRows) return;
    struct All {
        std::shared_ptr<std::set<QString>> ids;
        std::shared_ptr<const Checked> checked;
    };
    counting = true;
    AppTasks::shared().compute(
        counts,
        [snapshot = derivedRows, kept = matching] {
            auto ids = std::make_shared<std::set<QString>>();
            auto checked = std::make_shared<Checked>();
            for (int i : *kept) {
                const std::string_view id = snapshot->id(static_cast<std::size_t>(i));
                ids->insert(QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())));
                addChecked(*checked, *snapshot, i);
            }
            return All{std::move(ids), std::move(checked)};
        },
        [this](const Outcome<All>& outcome) {
            // Cleared before the outcome is looked at, since a failure is told and not tried
            // again. The checks then stay as they were.
            counting = false;
            if (!outcome.ok()) return presentLedgerAlert(this, TransactionsLoader::failureMessage(outcome.error()));
            // The outcome is const, but the set behind its pointer is not, so what may be a
            // million ids can be moved out and not copied.
            checks.set(std::move(*outcome.value().ids));
            checkedNow = *outcome.value().checked;
            drawSelectionBar();
            emit checksCounted();
        });
}

// The pointers reach into shownRows and are good until it is next assigned or cleared. derive()
// calls redraw() after both, which hands the table a fresh list.
std::vector<const TransactionRow*> TransactionsPage::pageRows() const {
    std::vector<const TransactionRow*> shown;
    for (const TransactionRow& row : shownRows) shown.push_back(&row);
    return shown;
}

// True when no load, derivation or count is still to change what is shown. A failed load counts as
// settled. Loaded rows need a derivation made for the present version, filter and page, so this
// turns false as soon as one of them changes.
bool TransactionsPage::settled() const {
    return rows->phase() != TransactionsLoader::Phase::loading &&
           (rows->phase() == TransactionsLoader::Phase::failed ||
            (derivedFor && derivedFor->version == rows->version() && derivedFor->filter == filter &&
             shownPage == pageInUse() && !counting));
}

// Compares over the whole register and not the filtered rows: 7 done of 10 gives true, while 10 of
// 10 and an empty register give false.
bool TransactionsPage::someNeedReview() const {
    return rows->rows().facts().done < static_cast<std::int64_t>(rows->rows().size());
}

// Paints from what is already worked out and starts no derivation, so it can run before the first
// load, after a failure and after a refresh alike. derive() ends here, so a call back to it from
// here would go round in a circle.
void TransactionsPage::redraw() {
    // Loaded rows without a derivation still count as loading. Otherwise the empty state would
    // show for a moment between the load and the first result.
    const bool loaded = rows->phase() == TransactionsLoader::Phase::loaded && derivedFor.has_value();
    const bool failed = rows->phase() == TransactionsLoader::Phase::failed;
    failure->setVisible(failed);
    if (failed) failure->setText(QStringLiteral("Couldn\u2019t read the transactions"), rows->failure());
    grid->setLoading(!loaded && !failed);
    grid->setPage(pageRows(), &rows->posted());
    rangeWarning->setVisible(filter.reversed());
    const int total = static_cast<int>(matching->size());
    // Exactly one full page needs no pager; one row more brings it up.
    pager->setVisible(loaded && total > TransactionsFilters::pageSize);
    pager->setTotal(total);
    pager->setPage(pageInUse());
    drawTitleActions();
    // An import's notice comes before the rows it added: its "Review" follows them as they load.
    if (shownNotice && shownNotice->next == TransactionsNotice::Next::review && someNeedReview() != noticeOffersReview)
        drawNotice();
    drawJoins();
    drawSelectionBar();
    drawBody();
    const PackedTransactions::Facts& known = rows->rows().facts();
    const auto texts = [](const std::vector<std::string>& list) {
        QStringList out;
        for (const std::string& text : list) out << QString::fromStdString(text);
        return out;
    };
    const QStringList accounts = texts(known.accounts);
    fillMenu(accountMenu, QStringLiteral("All accounts"), accounts, accounts, filter.account,
             [this](const QString& value) {
                 TransactionsFilters next = filter;
                 next.account = value;
                 setFilters(next);
             });
    // Types are filtered by value but shown by label, so two lists are passed. Accounts and
    // categories are their own labels and pass the same list twice.
    fillMenu(typeMenu, QStringLiteral("All types"), texts(known.types), texts(known.typeLabels), filter.type,
             [this](const QString& value) {
                 TransactionsFilters next = filter;
                 next.type = value;
                 setFilters(next);
             });
    QStringList names;
    for (const TransactionCategory& category : rows->categories()) names << QString::fromStdString(category.name);
    fillMenu(categoryMenu, QStringLiteral("All categories"), names, names, filter.categoryName,
             [this](const QString& value) {
                 TransactionsFilters next = filter;
                 next.categoryName = value;
                 setFilters(next);
             });
    // The progress line, while every row is in view.
    const int all = static_cast<int>(rows->rows().size());
    // all > 0 also keeps the two divisions below from dividing by zero.
    const bool showProgress = loaded && filter.status == QStringLiteral("All") && all > 0;
    progress->setVisible(showProgress);
    if (showProgress) {
        const auto done = static_cast<int>(known.done);
        // With 45 of 60 rows done, the text in an English locale is "45 of 60 done (75%)".
        progressText->setText(QStringLiteral("%1 of %2 done (%3)")
                                  .arg(groupedNumber(done))
                                  .arg(groupedNumber(all))
                                  .arg(QLocale().toString(100.0 * done / all, 'f', 0) + QLocale().percent()));
        retireWidget(progressBar);
        progressBar = new LedgerBar(
            double(done) / all, [] { return Theme::accent(); }, std::nullopt, progress);
        progress->layout()->addWidget(progressBar);
    }
    // Sent at the end of each redraw, so also while rows load or after a failure. A listener that
    // needs finished rows has to ask settled().
    emit derived();
}

// values and labels run side by side: the text for values[i] is labels[i]. An empty list hides the
// button. When chosen is empty or no longer among the values, the button shows the text in all,
// though the filter keeps its value.
void TransactionsPage::fillMenu(QToolButton* button, const QString& all, const QStringList& values,
                                const QStringList& labels, const QString& chosen,
                                const std::function<void(const QString&)>& choose) {
    button->setVisible(!values.isEmpty());
    const qsizetype at = values.indexOf(chosen);
    const QString label = chosen.isEmpty() || at < 0 ? all : labels.value(at);
    // A single & in an account or category name would be taken for a mnemonic and vanish, hence
    // the escaping. The tooltip gets the plain label.
    button->setText(escapeMnemonics(label) + QStringLiteral("  \u25BE"));
    button->setToolTip(label);
    // The choices become actions when the menu opens: a page redrawn for each change of rows or
    // filters need not build hundreds of actions nobody looks at.
    QMenu* menu = button->menu();
    menu->clear();
    // The earlier fill holds the choices of an earlier redraw. It is disconnected so that opening
    // the menu does not run it beside, or ahead of, the new one.
    disconnect(menu, &QMenu::aboutToShow, this, nullptr);
    const auto fill = [this, menu, all, values, labels, chosen, at, choose] {
        // The connection outlives the first opening, so a menu opened twice between redraws keeps
        // its actions instead of getting them twice.
        if (!menu->isEmpty()) return;
        auto add = [&](const QString& text, const QString& value) {
            QAction* action = menu->addAction(escapeMnemonics(text), this, [choose, value] { choose(value); });
            action->setCheckable(true);
            // The entry for no choice has an empty value. It is also checked when the chosen value
            // is missing from the list, where at is -1, in line with the button's text.
            action->setChecked(value == chosen || (value.isEmpty() && at < 0));
        };
        add(all, QString());
        for (qsizetype i = 0; i < values.size(); ++i) add(labels.value(i), values[i]);
    };
    // A menu that is open during the redraw has just been emptied and sends no aboutToShow until
    // it is opened again, so it is filled at once.
    if (menu->isVisible())
        fill();
    else
        connect(menu, &QMenu::aboutToShow, this, fill);
}

// Draws from facts about the whole snapshot, which is why derive() can call it before its own
// result is in. Export is the exception: it goes by the rows of the shown page.
void TransactionsPage::drawTitleActions() {
    const bool loaded = rows->phase() == TransactionsLoader::Phase::loaded;
    const PackedTransactions::Facts& known = rows->rows().facts();
    acceptButton->setVisible(loaded && known.acceptable > 0);
    // acceptSuggestions() reads this text back as the name of its undo step, so it is more than
    // decoration.
    acceptButton->setText(Actions::acceptLabel(known.acceptable));
    moreButton->setVisible(loaded);
    exportAction->setEnabled(!shownRows.empty());
    rulesAction->setVisible(known.ruled);
    postButton->setVisible(loaded && (rows->booked() || known.statements > 0));
    postButton->setEnabled(!posting);
    postButton->setText(posting ? QStringLiteral("Posting\u2026") : QStringLiteral("Post to Books"));
}

// Chooses between the table and the empty state, and shows neither after a failure. While rows
// load, none is false, so the table stays up in its loading state.
void TransactionsPage::drawBody() {
    const bool loaded = rows->phase() == TransactionsLoader::Phase::loaded && derivedFor.has_value();
    clearLayout(emptySlot);
    // The widget behind this pointer was in the slot just cleared.
    empty = nullptr;
    const bool none = loaded && matching->empty();
    grid->setVisible(rows->phase() != TransactionsLoader::Phase::failed && !none);
    emptySlot->parentWidget()->setVisible(none);
    if (!none) return;
    QString heading = QStringLiteral("No matching transactions");
    QString detail = QStringLiteral("Try other filters, or clear the search and dates.");
    // The order of the tests matters. A register without rows says so whatever the filter is. "All
    // caught up" needs the status to be the sole filter: with a search as well, rows outside it
    // may still need review, so the general text stands.
    if (rows->rows().empty()) {
        heading = QStringLiteral("No transactions yet");
        detail = QStringLiteral("Import a bank or card statement, or a bank file, to start.");
    } else if (filter.status == QStringLiteral("Needs Review") && filter.onlyStatus()) {
        heading = QStringLiteral("All caught up");
        detail = QStringLiteral("Nothing needs review.");
    }
    empty = new EmptyState(QStringLiteral("doc.text"), heading, detail, std::nullopt, emptySlot->parentWidget());
    empty->setObjectName(QStringLiteral("transactions.empty"));
    // At its own height under the filters, as the other ledger pages place theirs, not spread over the body.
    emptySlot->addWidget(empty, 0, Qt::AlignTop);
}

void TransactionsPage::drawJoins() {
    clearLayout(joinSlot);
    for (const JoinSuggestion& suggestion : rows->joins()) {
        auto* button = makeButton(QStringLiteral("Join"), ButtonVariant::outline, true, this);
        button->setToolTip(QStringLiteral("Make them one account; the next Post to Books counts each charge once"));
        button->setAccessibleName(QStringLiteral("Join ") + QString::fromStdString(suggestion.typedName) +
                                  QStringLiteral(" and ") + QString::fromStdString(suggestion.cardName));
        button->setObjectName(QStringLiteral("transactions.join"));
        // The button carries its own copy of the suggestion, so a click still has its data after a
        // load has replaced the loader's list.
        connect(button, &QPushButton::clicked, this, [this, suggestion] { join(suggestion); });
        joinSlot->addWidget(new Banner(Banner::Style::warning, QStringLiteral("link.badge.plus"),
                                       Actions::joinTitle(suggestion), std::nullopt, {button}, this));
    }
}

// Works out what the bar should hold, then either changes the texts in place or builds the bar
// anew. Changing in place keeps buttons and an open menu alive while the count goes up and down.
void TransactionsPage::drawSelectionBar() {
    grid->selectionChanged();
    const std::size_t checked = checkedNow.rows.size();
    const std::vector<std::int64_t>& imported = checkedNow.imported;
    const bool offersAll = checked > 0 && TransactionsSelection::offersAllMatching(checks.selected(), grid->pageIDs(),
                                                                                   static_cast<int>(matching->size()),
                                                                                   static_cast<int>(checked));
    const bool categorizes = checked > 0 && checkedNow.categorisable > 0 && !rows->categories().empty();
    const bool deletes = checked > 0 && !imported.empty();
    const QString countText = QStringLiteral("%1 selected").arg(groupedNumber(static_cast<qint64>(checked)));
    const QString allText =
        QStringLiteral("Select All %1 Matching").arg(groupedNumber(static_cast<qint64>(matching->size())));
    const QString categorizeText = QStringLiteral("Categorize %1").arg(groupedNumber(checkedNow.categorisable));
    const QString removeText =
        QStringLiteral("Delete %1 Imported\u2026").arg(groupedNumber(static_cast<qint64>(imported.size())));
    SelectionBarControls& shown = barControls;
    // A null control is one the bar does not hold now. Going from 2 to 3 checked rows with the
    // same buttons changes texts alone; checking a first imported row calls for Delete and so for
    // a rebuild. The categories are compared as well, because the menu was filled from them.
    if (checked > 0 && shown.count && (shown.all != nullptr) == offersAll &&
        (shown.categorize != nullptr) == categorizes && (shown.remove != nullptr) == deletes &&
        (!categorizes || shown.categories == rows->categories())) {
        shown.count->setText(countText);
        if (offersAll) shown.all->setText(allText);
        if (categorizes) shown.categorize->setText(categorizeText);
        if (deletes) shown.remove->setText(removeText);
        return;
    }
    // The old controls are forgotten before they are retired, so that the comparison above cannot
    // meet a pointer to one of them at the next call.
    shown = {};
    auto* layout = static_cast<QHBoxLayout*>(selectionBar->layout());
    // takeAt() hands the item over, so it must be deleted here; deleting it leaves its widget
    // alone. The height holder is spared because it goes back into the layout below.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget() != selectionBarRoom) retireWidget(item->widget());
        delete item;
    }
    selectionBar->setVisible(checked > 0);
    // The hidden bar keeps the holder alone, which still gives it the height of a row of buttons.
    if (checked == 0) return layout->addWidget(selectionBarRoom);
    layout->setSpacing(8);
    shown.count = new QLabel(countText, selectionBar);
    shown.count->setFont(appLabelFont());
    layout->addWidget(shown.count);
    auto* clear = makeButton(QStringLiteral("Clear"), ButtonVariant::ghost, true, selectionBar);
    clear->setObjectName(QStringLiteral("transactions.clearSelection"));
    // The bar may be drawn again for a change of the checks, so its own controls' answers wait
    // until their click has been handled: the control, and a button's menu, may be deleted by it.
    connect(clear, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                checks.clear();
                countChecks();
            },
            Qt::QueuedConnection);
    });
    layout->addWidget(clear);
    if (offersAll) {
        shown.all = makeButton(allText, ButtonVariant::ghost, true, selectionBar);
        shown.all->setObjectName(QStringLiteral("transactions.selectAllMatching"));
        connect(shown.all, &QPushButton::clicked, this, &TransactionsPage::selectAllMatching);
        layout->addWidget(shown.all);
    }
    layout->addStretch(1);
    if (categorizes) {
        auto* menuButton = makeButton(categorizeText, ButtonVariant::primary, true, selectionBar);
        menuButton->setObjectName(QStringLiteral("transactions.categorizeChecked"));
        setSpacedButtonSymbol(menuButton, QStringLiteral("tag"));
        auto* menu = new QMenu(menuButton);
        for (const TransactionCategory& category : rows->categories())
            menu->addAction(escapeMnemonics(QString::fromStdString(category.name)), this, [this, category] {
                QMetaObject::invokeMethod(
                    this, [this, category] { categorizeChecked(category); }, Qt::QueuedConnection);
            });
        menuButton->setMenu(menu);
        hideMenuArrow(menuButton);
        layout->addWidget(menuButton);
        shown.categorize = menuButton;
        shown.categories = rows->categories();
    }
    if (deletes) {
        shown.remove = makeButton(removeText, ButtonVariant::destructive, true, selectionBar);
        shown.remove->setObjectName(QStringLiteral("transactions.deleteImported"));
        setSpacedButtonSymbol(shown.remove, QStringLiteral("trash"));
        shown.remove->setToolTip(QStringLiteral("Delete the checked rows that came from a bank file"));
        // This opens a dialog and leaves the bar as it is, so the click needs no queued call.
        connect(shown.remove, &QPushButton::clicked, this, &TransactionsPage::askToDelete);
        layout->addWidget(shown.remove);
    }
    layout->addWidget(selectionBarRoom);
}

// Replaces the notice, or takes it away when given nothing. An equal notice is drawn again but not
// announced again.
void TransactionsPage::setNotice(std::optional<TransactionsNotice> next) {
    // Compared before the move below, after which next no longer holds its text.
    const bool announced = next && next != shownNotice;
    shownNotice = std::move(next);
    drawNotice();
    if (announced) announce(this, shownNotice->text);
}

void TransactionsPage::drawNotice() {
    clearLayout(noticeSlot);
    if (!shownNotice) return;
    // The banner's buttons lie in the slot that these answers clear. Each answer is therefore
    // queued, so that a button is not deleted in the middle of its own click.
    TransactionsNotice::Actions actions;
    actions.dismiss = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cancelling a read drops the file it reads when it comes.
                if (shownNotice && shownNotice->next == TransactionsNotice::Next::reading) ++readTicket;
                setNotice(std::nullopt);
            },
            Qt::QueuedConnection);
    };
    actions.review = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                setNotice(std::nullopt);
                // Only the status changes; an account, search or date range already set goes on
                // narrowing the rows. setFilters() returns to the first page and brings the status
                // picker in line.
                TransactionsFilters next = filter;
                next.status = QStringLiteral("Needs Review");
                setFilters(next);
            },
            Qt::QueuedConnection);
    };
    actions.undo = [this] {
        QMetaObject::invokeMethod(
            this, [this] { undoFromNotice(); }, Qt::QueuedConnection);
    };
    // Kept for redraw(), which compares it with the present answer and draws the notice again when
    // the two differ.
    noticeOffersReview = someNeedReview();
    noticeSlot->addWidget(shownNotice->banner(noticeOffersReview, actions, noticeSlot->parentWidget()));
}

void TransactionsPage::setPendingRule(std::optional<LedgerPendingRule> rule) {
    // An equal offer leaves the widget standing, so a repeated call does not rebuild it while the
    // person is answering it.
    if (rule == offeredRule) return;
    offeredRule = std::move(rule);
    drawRuleOffer();
}

void TransactionsPage::drawRuleOffer() {
    clearLayout(ruleSlot);
    offer = nullptr;
    ruleSlot->parentWidget()->setVisible(offeredRule.has_value());
    if (!offeredRule) return;
    // Both answers rebuild this slot, so they wait until the offer's own click has finished.
    offer = new LedgerRuleOffer(
        *offeredRule,
        [this](const QString& merchant) {
            QMetaObject::invokeMethod(
                this, [this, merchant] { acceptRuleOffer(merchant); }, Qt::QueuedConnection);
        },
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { setPendingRule(std::nullopt); }, Qt::QueuedConnection);
        },
        ruleSlot->parentWidget());
    offer->setObjectName(QStringLiteral("transactions.ruleOffer"));
    ruleSlot->addWidget(offer);
}

void TransactionsPage::acceptRuleOffer(const QString& merchant) {
    if (!offeredRule) return;
    // Read before the offer is withdrawn, since setPendingRule() empties offeredRule.
    const std::int64_t category = offeredRule->category.id;
    setPendingRule(std::nullopt);
    // The write captures a text and an id and nothing of the page, so it does not depend on the
    // page when it runs.
    rows->refresh([text = merchant.toStdString(), category](ImportStore& store) {
        store.categories().setMerchantRule(text, category);
    });
}

void TransactionsPage::showRules() {
    // Removing a rule changes no stored choice, so the loaded rows are only categorised again.
    LedgerRulesSheet::present(this, [self = QPointer<TransactionsPage>(this)] {
        if (self) self->rows->refresh([](ImportStore&) {});
    });
}

// Category changes.

void TransactionsPage::applyChoices(std::function<Choices(const PackedTransactions&)> make,
                                    std::function<QString(const Choices&)> name,
                                    std::function<void(const Choices&)> after) {
    // The undo notice belongs to the change before this one. Left up, its button would undo the
    // newest step on the stack, which is not the one its text describes.
    if (shownNotice && shownNotice->next == TransactionsNotice::Next::undo) setNotice(std::nullopt);
    // Filled by the write and read by the callback after it, so both hold it by pointer. The
    // targets are not known until make has run.
    auto made = std::make_shared<Choices>();
    QPointer<TransactionsPage> self(this);
    rows->refresh(
        [make = std::move(make), made, snapshot = derivedRows ? derivedRows : rows->snapshot()](ImportStore& store) {
            *made = make(*snapshot);
            // No targets means no write, and the callback below then adds neither an undo step nor
            // a notice.
            if (!made->targets.empty()) store.categories().setCategories(made->targets);
        },
        [self, made, name = std::move(name), after = std::move(after)] {
            // Registered and told only once the write has succeeded.
            if (!self || made->targets.empty()) return;
            self->registerUndo(name(*made), made->before, made->targets);
            if (after) after(*made);
        });
}

// For callers that have worked out the choices themselves, so the snapshot goes unused. The two
// lists belong together: before holds the earlier choices for the rows in targets, and undo writes
// it back whole.
void TransactionsPage::applyCategoryChoices(const std::vector<CategoryChoice>& targets,
                                            const std::vector<CategoryChoice>& before, const QString& actionName,
                                            std::function<void()> after) {
    applyChoices(
        [targets, before](const PackedTransactions&) {
            return Choices{targets, before, 0};
        },
        [actionName](const Choices&) { return actionName; },
        [after = std::move(after)](const Choices&) {
            if (after) after();
        });
}

// Undo writes the before list and redo the targets list, both through a refresh, so the rows on
// screen follow. Without an undo stack the change stands, but has no step.
void TransactionsPage::registerUndo(const QString& name, std::vector<CategoryChoice> before,
                                    std::vector<CategoryChoice> targets) {
    QUndoStack* stack = undoManager(this);
    if (!stack) return;
    // Remembered for the destructor, which clears this stack.
    registeredOn = stack;
    QPointer<TransactionsPage> self(this);
    UndoStep::registerStep(
        name,
        [self, before] {
            if (!self) return;
            // An undo from the Edit menu takes the notice down too; its Undo button would
            // otherwise offer a change already put back.
            self->setNotice(std::nullopt);
            self->rows->refresh([before](ImportStore& store) { store.categories().setCategories(before); });
        },
        [self, targets] {
            if (self) self->rows->refresh([targets](ImportStore& store) { store.categories().setCategories(targets); });
        },
        stack);
}

// The rows are read in full before the refresh is asked for, so the pointers in chosen need to be
// good during this call and no longer.
void TransactionsPage::categorize(const std::vector<const TransactionRow*>& chosen,
                                  std::optional<std::int64_t> category, const QString& actionName,
                                  std::function<void()> after) {
    std::vector<CategoryChoice> targets, before;
    for (const TransactionRow* row : chosen) {
        targets.push_back(Actions::target(row->txn, category));
        before.push_back(Actions::before(row->txn));
    }
    applyCategoryChoices(targets, before, actionName, std::move(after));
}

void TransactionsPage::acceptSuggestions() {
    // Returns before applyChoices() could take down an undo notice for a change that would not
    // happen.
    if (rows->rows().facts().acceptable == 0) return;
    QPointer<TransactionsPage> self(this);
    // Goes over the whole snapshot and not the filtered rows, in line with the number on the
    // button, which also covers rows the filter hides.
    applyChoices(
        [](const PackedTransactions& all) {
            Choices made;
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (!all.entry(i).has(PackedTransactions::acceptable)) continue;
                const LedgerTransaction txn = all.transaction(i);
                // suggestion is read without a check: the acceptable flag tested above has to
                // imply that the row has one.
                made.targets.push_back(Actions::target(txn, txn.suggestion->id));
                made.before.push_back(Actions::before(txn));
            }
            return made;
        },
        [name = acceptButton->text()](const Choices&) { return name; },
        [self](const Choices& made) {
            if (self)
                self->setNotice(
                    TransactionsNotice{Actions::acceptedNotice(static_cast<std::int64_t>(made.targets.size())),
                                       TransactionsNotice::Next::undo, made.before});
        });
}

void TransactionsPage::categorizeChecked(const TransactionCategory& category) {
    if (checks.selected().empty() || !derivedRows) return;
    // The set of ids is taken before the checks are cleared. The clearing comes at once, so the
    // bar goes away while the write is still running and the same rows cannot be sent twice from
    // it.
    const std::shared_ptr<const std::set<QString>> chosen = checks.shared();
    checks.clear();
    checkedNow = {};
    drawSelectionBar();
    QPointer<TransactionsPage> self(this);
    // The checked rows are found among the filtered ones on the library lane, as the rows were when
    // the filtered ones were worked out.
    applyChoices(
        [chosen, kept = matching, id = category.id](const PackedTransactions& all) {
            Choices made;
            for (int i : checkedAmong(all, *kept, *chosen).rows) {
                // Covered rows are passed over here as they are in the button's number: five
                // checked rows with one covered read "Categorize 4" and make four targets.
                if (all.entry(static_cast<std::size_t>(i)).has(PackedTransactions::covered)) continue;
                const LedgerTransaction txn = all.transaction(static_cast<std::size_t>(i));
                made.targets.push_back(Actions::target(txn, id));
                made.before.push_back(Actions::before(txn));
                // Counts the rows that already had a category, which the notice's text takes
                // beside the total.
                made.hadCategory += txn.category ? 1 : 0;
            }
            return made;
        },
        [](const Choices& made) { return Actions::bulkActionName(static_cast<std::int64_t>(made.targets.size())); },
        [self, name = category.name](const Choices& made) {
            if (self)
                self->setNotice(TransactionsNotice{
                    Actions::bulkNotice(static_cast<std::int64_t>(made.targets.size()), made.hadCategory, name),
                    TransactionsNotice::Next::undo, made.before});
        });
}

void TransactionsPage::undoFromNotice() {
    if (!shownNotice || shownNotice->next != TransactionsNotice::Next::undo) return;
    // The stack comes first, so the change moves to the redo side as it does from the Edit menu,
    // and the step itself takes the notice down. The direct write below serves when there is no
    // stack or nothing on it to undo.
    if (QUndoStack* stack = undoManager(this); stack && stack->canUndo()) return stack->undo();
    // Copied before setNotice() destroys the notice that holds them.
    const std::vector<CategoryChoice> choices = shownNotice->choices;
    setNotice(std::nullopt);
    rows->refresh([choices](ImportStore& store) { store.categories().setCategories(choices); });
}

// Export, import and posting.

void TransactionsPage::exportTo(const QString& path) {
    if (path.isEmpty()) return;
    // Its own owner, so a later export or another page's work drops none of it.
    auto* owner = new QObject(this);
    // Hands over the whole filtered list, not just the page shown. The snapshot and the list are
    // captured now, so a load or a new filter during the export does not change what is written.
    AppTasks::shared().compute(
        owner,
        [snapshot = derivedRows, kept = matching, posted = rows->posted()] {
            // Before the first derivation the writer gets the header and no rows.
            if (!snapshot) return QList<QStringList>();
            return Actions::exportRows(*snapshot, *kept, posted);
        },
        [this, owner, path](const Outcome<QList<QStringList>>& outcome) {
            // The owner serves this one task and goes once it has answered, whether it succeeded
            // or not.
            owner->deleteLater();
            if (!outcome.ok()) return presentLedgerAlert(this, TransactionsLoader::failureMessage(outcome.error()));
            writeCSVFile(this, path, Actions::exportHeader(), outcome.value());
        });
}

// Passes two callbacks. The first takes the summary of a finished import; the second is given the
// name of the file being read and returns a check that says whether the result is still wanted.
// Both hold the page by a guarded pointer, as it may close in the meantime.
void TransactionsPage::importCSV() {
    QPointer<TransactionsPage> self(this);
    BankImportSheet::chooseAndPresent(
        [self](const QString& summary, std::int64_t, const BankCSVMapping&) {
            if (!self) return;
            self->setNotice(TransactionsNotice{summary, TransactionsNotice::Next::review, {}});
            self->reloadWritten();
        },
        window(),
        [self](const QString& name) -> std::function<bool()> {
            if (!self) return [] { return false; };
            // A file of a million lines takes a while to read: the page says so, and only the
            // newest choice opens its sheet.
            const std::uint64_t ticket = ++self->readTicket;
            self->setNotice(TransactionsNotice{
                QStringLiteral("Reading \u201C%1\u201D\u2026").arg(name), TransactionsNotice::Next::reading, {}});
            return [self, ticket] {
                if (!self || ticket != self->readTicket) return false;
                // Takes down a reading notice and no other: one set in the meantime, such as the
                // result of a posting, stays.
                if (self->shownNotice && self->shownNotice->next == TransactionsNotice::Next::reading)
                    self->setNotice(std::nullopt);
                return true;
            };
        });
}

void TransactionsPage::askToPost() {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Post to Books?"), QStringLiteral("Post to Books?"),
                                QMessageBox::Cancel, window());
    box->setObjectName(QStringLiteral("transactions.postConfirm"));
    box->setInformativeText(QStringLiteral("Categorized transactions are recorded in your books, and rows deleted "
                                           "since are reversed. It can't be undone as one step; running it again "
                                           "changes nothing."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(QStringLiteral("Post"), QMessageBox::AcceptRole);
    // The box does not block, so the answer comes through finished. Comparing the clicked button
    // with confirm makes Cancel and Escape end without posting.
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        if (box->clickedButton() == confirm) post();
    });
    box->open();
}

void TransactionsPage::post() {
    // Stops a second run while one is under way. The disabled button alone would not do, since a
    // confirmation box may still be open from before.
    if (posting) return;
    // Read before the task starts, so that the summary tells of the register as it was when
    // posting began.
    const std::int64_t uncategorized = rows->rows().facts().uncategorizedStatements;
    posting = true;
    drawTitleActions();
    AppTasks::shared().library(
        writes, [](ImportStore& store) { return store.posting().postToBooks(); },
        [this, uncategorized](const Outcome<LedgerPostResult>& outcome) {
            // Cleared before the outcome is looked at, so that a failed run leaves the button
            // ready for another try.
            posting = false;
            drawTitleActions();
            if (!outcome.ok()) return presentLedgerAlert(this, TransactionsLoader::failureMessage(outcome.error()));
            const LedgerPostResult& result = outcome.value();
            // The reports are offered when the run changed the books: two rows reversed and none
            // posted is enough, while 0 and 0 gives a notice that can just be dismissed.
            setNotice(TransactionsNotice{
                QString::fromStdString(postingSummary(result.posted, result.reversed, result.skipped, uncategorized)),
                result.posted + result.reversed >= 1 ? TransactionsNotice::Next::reports
                                                     : TransactionsNotice::Next::none,
                {}});
            reloadWritten();
            emit posted();
        });
}

// Deleting imported rows and joining accounts.

void TransactionsPage::askToDelete() {
    // The ids are copied when the question is put. What gets deleted is then what the heading
    // counted, even if the checks change while the box is open.
    const std::vector<std::int64_t> ids = checkedNow.imported;
    if (ids.empty()) return;
    const QString heading = Actions::deleteTitle(static_cast<std::int64_t>(ids.size()));
    auto* box = new QMessageBox(QMessageBox::NoIcon, heading, heading, QMessageBox::Cancel, window());
    box->setObjectName(QStringLiteral("transactions.deleteConfirm"));
    box->setInformativeText(QStringLiteral("They came from a bank file; importing it again brings them back. The next "
                                           "Post to Books reverses any that were posted."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    connect(box, &QMessageBox::finished, this, [this, box, confirm, ids] {
        if (box->clickedButton() == confirm) deleteImported(ids);
    });
    box->open();
}

void TransactionsPage::deleteImported(const std::vector<std::int64_t>& ids) {
    AppTasks::shared().library(
        writes, [ids](ImportStore& store) { return store.bankLines().deleteBankImports(ids); },
        [this](const Outcome<std::int64_t>& outcome) {
            if (!outcome.ok()) return presentLedgerAlert(this, TransactionsLoader::failureMessage(outcome.error()));
            // The checks named rows that are now gone, so they are dropped before the reload.
            // After a failure they stay, and the person can try again. The bar itself follows at
            // the next redraw.
            checks.clear();
            checkedNow = {};
            // The rows that went: one an Undo of its fetch removed meanwhile is not counted again.
            setNotice(TransactionsNotice{Actions::deletedNotice(outcome.value()), TransactionsNotice::Next::none, {}});
            reloadWritten();
            emit changed();
        });
}

// Sets no notice of its own. The banner with the Join button stays until a redraw after the reload
// finds the suggestion gone from rows->joins(); after a failure it stays as well, so the person
// can try again.
void TransactionsPage::join(const JoinSuggestion& suggestion) {
    AppTasks::shared().library(
        writes, [suggestion](ImportStore& store) { store.chart().join(suggestion); },
        [this](const Outcome<Done>& outcome) {
            if (!outcome.ok()) return presentLedgerAlert(this, TransactionsLoader::failureMessage(outcome.error()));
            reloadWritten();
            emit changed();
        });
}

} // namespace qor

#include "moc_TransactionsPage.cpp"
