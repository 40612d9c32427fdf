/*
 * Lists the vendors with what was paid to each, and lets the user search, add, edit, deactivate
 * and reactivate them. A load reads the bills and the stored vendors away from the GUI thread and
 * merges them into one row per stored vendor, plus one per company found only on bills. The result
 * is kept in loaded, from which fillRows builds the table with the current search text, without
 * another read. Edits and status changes don't alter the rows themselves: they write to the
 * library, and the page reloads when it hears of a change. running is the stop flag of the newest
 * load and is raised when another load replaces it or the page goes away.
 */
#include "accounting/payables/VendorsPage.h"

#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include "states/EmptyState.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "states/LoadedView.h"
#include "controls/PageAction.h"
#include "controls/PageBody.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PayablesTable.h"
#include "accounting/payables/VendorDialog.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/UserMessage.h"

#include <base/Money.h>
#include <store/ImportStore.h>
#include <store/cards/EntityNameStore.h>
#include <store/books/BookRecordStore.h>
#include <services/Inflected.h>

#include <QCollator>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace qor {
namespace {

// Other code refers to these columns by position: fillRows puts widgets at 0, 1, 3, 5 and
// actionsColumn and lists one text for each column, and askForRoom sizes 0, 1, 2 and 4. A column
// added or moved here has to be followed there.
const std::vector<LedgerColumn>& vendorColumns() {
    static const std::vector<LedgerColumn> columns = {
        {QStringLiteral("Name"), std::nullopt, std::nullopt, false, false},
        {QStringLiteral("Email"), 180, std::nullopt, false, false},
        {QStringLiteral("Terms"), 112, std::nullopt, false, false},
        {QStringLiteral("1099"), 64, std::nullopt, false, false},
        {QStringLiteral("Total Paid"), 144, std::nullopt, true, false},
        {QStringLiteral("Status"), 96, std::nullopt, false, false},
        {QStringLiteral("Actions"), 96, std::nullopt, false, false},
    };
    return columns;
}

constexpr int actionsColumn = 6;

// Names in the order a file manager lists them: case ignored, runs of digits by value. The C
// locale's collator compares code points and knows no numbers, so it gives way to English. The
// rows are made on the library's worker and on the GUI thread, and a collator is not thread-safe.
const QCollator& nameOrder() {
    thread_local const QCollator collator = [] {
        QLocale locale;
        if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

// A cell's content, padded like the table's own cells and leaving clicks to the row.
QWidget* cell(QWidget* parent, bool passClicks = true) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(4);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The attribute covers the children too, so a click on a text or badge reaches the table
    // underneath. The actions cell goes without it, as its buttons need the clicks themselves.
    if (passClicks) holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    return holder;
}

// One line; a long name or address gives up its middle.
QWidget* textCell(const QString& text, const QFont& font, std::function<QColor()> tone, const QString& tip,
                  QWidget* parent, bool elided = true) {
    auto* holder = cell(parent);
    auto* label = new ToneLabel(text, font, std::move(tone), holder);
    label->setMiddleElided(elided);
    label->setToolTip(tip);
    holder->layout()->addWidget(label);
    // The label gets the whole width of the cell. The cast holds because cell gives its holder a
    // QHBoxLayout.
    static_cast<QHBoxLayout*>(holder->layout())->setStretch(0, 1);
    return holder;
}

} // namespace

// Made from the name because a company known only from its bills has no stored id. openRow and
// showMenu find a row again by this text.
QString PayablesVendor::id() const { return QString::fromStdString(name).toLower(); }

// No stored vendor and no stored terms both show a dash. Zero days is a term of its own, so it
// must be told apart from none; 30 gives "Net 30".
QString PayablesVendor::termsText() const {
    if (!saved || !saved->termsDays) return QStringLiteral("\u2014");
    if (*saved->termsDays == 0) return QStringLiteral("Due on receipt");
    return QStringLiteral("Net ") + QString::number(*saved->termsDays);
}

// A company without a stored vendor gets a new one with just its name filled in. Saving that, from
// the dialog or by a status change, is what first stores it.
Vendor PayablesVendor::vendor() const {
    if (saved) return *saved;
    Vendor fresh;
    fresh.name = name;
    return fresh;
}

QString PayablesVendor::label() const {
    return QString::fromStdString(name) + QStringLiteral(", ") +
           QString::fromStdString(inflected("^[%lld bill](inflect: true)", static_cast<long long>(bills))) +
           QStringLiteral(", paid ") + ledgerMoneyText(paidCents, false) + QStringLiteral(", ") +
           (active() ? QStringLiteral("Active") : QStringLiteral("Inactive"));
}

// Bills are grouped by the root their vendor text resolves to, then the stored vendors are laid
// over the groups. Say bills from "ACME Inc" for 100 cents and "Acme" for 50 share a root: with a
// stored vendor "Acme" they make one row of that name with 2 bills and 150 paid. Without it the
// row is named "ACME Inc", after the first bill. A stored vendor without bills is still listed,
// with zeros.
std::vector<PayablesVendor> PayablesVendor::rows(const std::vector<PayablesBill>& bills,
                                                 const std::vector<Vendor>& vendors, const EntityResolver& resolver) {
    struct Group {
        std::string first; // the vendor text of its first bill
        std::int64_t count = 0;
        std::int64_t paid = 0;
    };
    std::map<std::string, Group> groups;
    for (const PayablesBill& bill : bills) {
        // A dash in place of a vendor names no company. Grouping such bills would list the dash as
        // one.
        if (bill.vendor == "\u2014") continue;
        Group& group = groups[resolver.rootOf(bill.vendor)];
        // The count is tested before it goes up, so just the first bill of a group sets the name.
        // The order of the bills therefore decides the spelling shown.
        if (group.count++ == 0) group.first = bill.vendor;
        // Each bill's share is held within its total, so only the sum can run over.
        const std::int64_t paid = bill.shownPaidCents();
        // A sum can overflow only in the direction of the amount added, so the sign of paid picks
        // the end to stop at. With the total 10 below the maximum, adding 50 leaves it at the
        // maximum instead of wrapping round.
        const std::int64_t limit =
            paid > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
        group.paid = Money::orElse(limit, [&] { return Money::add(group.paid, paid); });
    }
    std::vector<PayablesVendor> out;
    std::set<std::string> savedRoots;
    for (const Vendor& vendor : vendors) {
        const std::string root = resolver.rootOf(vendor.name);
        // Noted for vendors without bills as well. Stored vendors that share a root each get a
        // row, with the same totals, and the group isn't listed again below.
        savedRoots.insert(root);
        const auto group = groups.find(root);
        out.push_back({vendor.name, group == groups.end() ? 0 : group->second.count,
                       group == groups.end() ? 0 : group->second.paid, vendor});
    }
    for (const auto& [root, group] : groups)
        if (!savedRoots.count(root)) out.push_back({group.first, group.count, group.paid, std::nullopt});
    const QCollator& order = nameOrder();
    // Names that differ only in case compare as equal. The stable sort leaves those in the order
    // they were added, stored vendors ahead of companies known only from bills.
    std::stable_sort(out.begin(), out.end(), [&](const PayablesVendor& a, const PayablesVendor& b) {
        return order.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    return out;
}

// Searches the name alone, not the e-mail, and takes the text as typed: a space at its start or
// end has to match too.
std::vector<PayablesVendor> VendorsPage::matching(const std::vector<PayablesVendor>& rows, const QString& text) {
    if (text.isEmpty()) return rows;
    std::vector<PayablesVendor> out;
    for (const PayablesVendor& row : rows)
        if (QString::fromStdString(row.name).contains(text, Qt::CaseInsensitive)) out.push_back(row);
    return out;
}

// The page opens no documents of its own; it takes the action as every section of the area does.
VendorsPage::VendorsPage(Open, QWidget* parent) : QWidget(parent), writes(new QObject(this)) {
    setObjectName(QStringLiteral("accounting.section.vendors"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);
    auto* title = new LedgerTitle(QStringLiteral("Vendors"), std::nullopt, std::nullopt, body);
    auto* add = makePayablesNewButton(
        QStringLiteral("New Vendor\u2026"), [this] { newVendor(); }, title);
    add->setObjectName(QStringLiteral("vendors.new"));
    add->setToolTip(QStringLiteral("New vendor"));
    title->addAction(add);
    body->addSection(title);

    search = new QLineEdit(body);
    search->setObjectName(QStringLiteral("vendors.search"));
    search->setAccessibleName(QStringLiteral("Search vendors"));
    search->setPlaceholderText(QStringLiteral("Search vendors\u2026"));
    search->setFont(appBodyFont());
    search->setFixedHeight(40);
    search->setMaximumWidth(384);
    search->setClearButtonEnabled(true);
    search->addAction(symbolIcon(QStringLiteral("magnifyingglass"), Theme::mutedForeground()),
                      QLineEdit::LeadingPosition);
    connect(search, &QLineEdit::textChanged, this, &VendorsPage::setSearch);
    body->addSection(search);

    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the vendors"), 3, [this] { reload(); }, std::nullopt, body);
    content = new QWidget(view);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    grid = new PayablesTable(vendorColumns(), true, content);
    grid->setObjectName(QStringLiteral("vendors.table"));
    rows = new QStandardItemModel(0, static_cast<int>(vendorColumns().size()), this);
    // The model has to be in place before the first fillRows, which attaches widgets to the table
    // by the model's indexes.
    grid->setModel(rows);
    grid->setOpenAction([this](const QVariant& id) { openRow(id.toString()); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, &VendorsPage::showMenu);
    column->addWidget(grid);
    column->addStretch(1);
    body->addSection(view);
    layout->addWidget(body);

    // Registered before the first load, so a change that arrives while that load runs starts a new
    // one. Both come last because a finished load fills the widgets made above.
    LibraryChanges::onChange(this, ledgerChanges, [this] { reload(); });
    reload();
}

VendorDialog* VendorsPage::dialog() const { return editing; }

// Tells a load still running to stop, since nobody is left to show its rows. The flag is shared
// with the job, so it stays valid there after the page is gone.
VendorsPage::~VendorsPage() {
    if (running) running->store(true);
}

void VendorsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Offered on every show, so the New and Find commands belong to this page when it comes up.
    // Where no FocusedValues is found for the page, nothing is published.
    PageActionSet set;
    set.newAction = PageAction{QStringLiteral("New Vendor\u2026"), [this] { newVendor(); }, std::nullopt, false};
    set.find = [this] {
        search->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, typing replaces it.
        search->selectAll();
    };
    if (auto* values = FocusedValues::find(this)) {
        values->pageActions(set);
        values->publish();
    }
}

void VendorsPage::reload() { load(false); }

// On the read lane, unless a bill whose paying line is gone has to open again first: see BillsPage.
void VendorsPage::load(bool onLibraryLane) {
    // A newer load ends the running one between two bills; the rows shown stay until it is done.
    if (running) running->store(true);
    // Each load gets a flag of its own. Lowering a shared one for the new load could set the old
    // load going again.
    running = std::make_shared<std::atomic<bool>>(false);
    using Rows = std::optional<std::vector<PayablesVendor>>;
    // The job captures the flag and the lane but not the page, which may be gone while it runs. An
    // empty result isn't a failure: it says the bills have to be loaded on the library lane
    // instead.
    auto work = [flag = running, onLibraryLane](ImportStore& s) -> Rows {
        const std::optional<std::vector<PayablesBill>> bills =
            onLibraryLane ? loadPayablesBills(s, flag.get()) : readPayablesBills(s, flag.get());
        if (!bills) return std::nullopt;
        // Asked once more after the bills, so a load that was replaced in the meantime skips the
        // vendors and the merging. Throwing gives deliver a type it can tell from a real failure.
        if (flag->load()) throw BillsLoadCancelled();
        return PayablesVendor::rows(*bills, s.bookRecords().vendors(), s.entityNames().entityResolver());
    };
    auto deliver = [this](const Outcome<Rows>& outcome) {
        // The second attempt reports for both, so loadFinished isn't emitted here.
        if (outcome.ok() && !outcome.value()) return load(true);
        if (!outcome.ok()) {
            // An exception pointer shows its type only when rethrown. A cancelled load returns
            // without a signal or a message and leaves the rows alone; any other error leaves the
            // try block and is shown below.
            try {
                std::rethrow_exception(outcome.error());
            } catch (const BillsLoadCancelled&) {
                return;
            } catch (...) {}
            // Without loaded, a search typed while the error is up can't bring back the old rows:
            // fillRows clears the table and returns.
            loaded.reset();
            view->setFailed(userMessage(outcome.error()));
        } else {
            loaded = outcome.value();
            fillRows();
            // After a reload the content is usually in place already, and then only its rows
            // change.
            if (view->current() != content) view->setContent(content);
        }
        emit loadFinished();
    };
    if (onLibraryLane) return AppTasks::shared().library(this, std::move(work), std::move(deliver));
    AppTasks::shared().libraryRead(this, std::move(work), std::move(deliver));
}

// The table, openRow and showMenu all go through this, so a click is looked up among the same rows
// the search leaves visible.
std::vector<PayablesVendor> VendorsPage::shownRows() const {
    if (!loaded) return {};
    return matching(*loaded, search->text());
}

void VendorsPage::setSearch(const QString& text) {
    // Setting the field calls this method again through textChanged, now with equal texts, so the
    // guard ends the round there.
    if (search->text() != text) search->setText(text);
    fillRows();
}

void VendorsPage::fillRows() {
    // Removing the rows first also removes the widgets set on their cells. The new rows then start
    // without any.
    rows->setRowCount(0);
    // The exchange clears empty before the old widget is retired, so the member never points at
    // one on its way out.
    retireWidget(std::exchange(empty, nullptr));
    if (!loaded) return;
    const std::vector<PayablesVendor> list = shownRows();
    if (list.empty()) {
        // An empty list has two causes with different ways out: a search without hits suggests
        // another search, while a list with no vendors at all offers the New Vendor button.
        const bool searching = !search->text().isEmpty();
        empty = new EmptyState(
            QStringLiteral("person.2"),
            searching ? QStringLiteral("No matching vendors") : QStringLiteral("No vendors"),
            searching ? QStringLiteral("Try another search.")
                      : QStringLiteral("Add a vendor to track bills and payments. Companies on your saved bills "
                                       "show here on their own."),
            searching
                ? std::nullopt
                : std::optional<EmptyState::Action>({QStringLiteral("New Vendor\u2026"), [this] { newVendor(); }}),
            content);
        empty->setObjectName(QStringLiteral("vendors.empty"));
        // Position 1 lies between the table at 0 and the stretch at the end, so the message sits
        // right under the table.
        static_cast<QVBoxLayout*>(content->layout())->insertWidget(1, empty);
        grid->updateGeometry();
        return;
    }
    // Measured from the filtered list, so the column widths follow the search as well.
    askForRoom(list);
    const int columns = static_cast<int>(vendorColumns().size());
    rows->setRowCount(static_cast<int>(list.size()));
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
        const PayablesVendor& row = list[static_cast<std::size_t>(r)];
        // Columns that get a widget below hold empty text, which would otherwise be painted behind
        // it. Terms and the amount paid have no widget and are drawn by the table from these
        // strings.
        const QStringList cells = {
            QString(), QString(), row.termsText(), QString(), ledgerMoneyText(row.paidCents, false),
            QString(), QString()};
        for (int c = 0; c < columns; ++c) rows->setItem(r, c, new QStandardItem(cells[c]));
        // The id and the spoken label go on column 0; showMenu reads the id from there.
        rows->item(r, 0)->setData(row.id(), LedgerTable::idRole);
        rows->item(r, 0)->setData(row.label(), Qt::AccessibleTextRole);

        const QString name = QString::fromStdString(row.name);
        grid->setIndexWidget(rows->index(r, 0), textCell(name, appLabelFont(), &Theme::foreground, name, grid));
        // A copy that the two actions below capture by value. list is local to this call and gone
        // by the time a button is pressed.
        const Vendor vendor = row.vendor();
        const QString email =
            vendor.email && !vendor.email->empty() ? QString::fromStdString(*vendor.email) : QString();
        grid->setIndexWidget(rows->index(r, 1), textCell(email.isEmpty() ? QStringLiteral("\u2014") : email,
                                                         appBodyFont(), &Theme::mutedForeground, email, grid));
        grid->setIndexWidget(rows->index(r, 3),
                             textCell(vendor.is1099 ? QStringLiteral("Yes") : QStringLiteral("\u2014"), appBodyFont(),
                                      &Theme::mutedForeground, QString(), grid, false));

        // The badge may use the column's trailing padding: "Inactive" needs more than what is left.
        auto* status = cell(grid);
        status->layout()->setContentsMargins(16, 0, 0, 0);
        status->layout()->addWidget(
            row.active() ? makePayablesBadge(QStringLiteral("Active"), std::function<QColor()>(&Theme::success), status)
                         : makePayablesBadge(QStringLiteral("Inactive"), std::nullopt, status));
        grid->setIndexWidget(rows->index(r, 5), status);

        auto* actions = cell(grid, false);
        auto* editAction = new PayablesRowAction(
            {QStringLiteral("pencil"), &Theme::accent, QStringLiteral("Edit"), std::nullopt, name, std::nullopt},
            [this, vendor] { edit(vendor); }, actions);
        editAction->setObjectName(QStringLiteral("vendors.edit"));
        actions->layout()->addWidget(editAction);
        const bool active = row.active();
        // A stored vendor flips its state. A company without one gets false, so its first status
        // change stores it as inactive.
        const bool next = row.saved ? !row.saved->active : false;
        auto* toggle = new PayablesRowAction(
            {active ? QStringLiteral("xmark.circle") : QStringLiteral("arrow.uturn.backward.circle"),
             active ? std::function<QColor()>(&Theme::destructive) : std::function<QColor()>(&Theme::accent),
             active ? QStringLiteral("Deactivate") : QStringLiteral("Reactivate"), std::nullopt, name, std::nullopt},
            [this, vendor, next] { setActive(vendor, next); }, actions);
        toggle->setObjectName(active ? QStringLiteral("vendors.deactivate") : QStringLiteral("vendors.reactivate"));
        actions->layout()->addWidget(toggle);
        grid->setIndexWidget(rows->index(r, actionsColumn), actions);
    }
    grid->updateGeometry();
}

// The name asks for its widest text; the email, terms and amount columns give it their room beyond
// their widest texts before it is cut.
void VendorsPage::askForRoom(const std::vector<PayablesVendor>& list) {
    const QFontMetrics names(appLabelFont()), texts(appBodyFont());
    // The e-mail width starts at that of the dash, which rows without an address show.
    int name = 0, email = texts.horizontalAdvance(QStringLiteral("\u2014")), terms = 0, paid = 0;
    for (const PayablesVendor& row : list) {
        name = std::max(name, names.horizontalAdvance(QString::fromStdString(row.name)));
        const Vendor vendor = row.vendor();
        if (vendor.email) email = std::max(email, texts.horizontalAdvance(QString::fromStdString(*vendor.email)));
        terms = std::max(terms, texts.horizontalAdvance(row.termsText()));
        paid = std::max(paid, tabularWidth(appBodyFont(), ledgerMoneyText(row.paidCents, false)));
    }
    // The cell's left and right margins of 16 plus 2 more make 34, so a name 200 wide asks for
    // 234.
    constexpr int padding = 2 * 16 + 2;
    grid->setFlexibleWant(0, name + padding);
    grid->setContentWidth(1, email + padding);
    grid->setContentWidth(2, terms + padding);
    grid->setContentWidth(4, paid + padding);
}

// A row that is no longer shown when the request comes in matches nothing, and no dialog opens.
void VendorsPage::openRow(const QString& id) {
    for (const PayablesVendor& row : shownRows())
        if (row.id() == id) return edit(row.vendor());
}

void VendorsPage::showMenu(const QPoint& at) {
    // A point below the last row has no row, so its index and the data read from it are invalid,
    // and no menu opens there.
    const QVariant id = rows->index(grid->rowAt(at.y()), 0).data(LedgerTable::idRole);
    if (!id.isValid()) return;
    for (const PayablesVendor& row : shownRows()) {
        if (row.id() != id.toString()) continue;
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("vendors.menu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The menu's actions work on this copy, since a reload may replace the rows while the menu
        // is open.
        const Vendor vendor = row.vendor();
        menu->addAction(QStringLiteral("Edit\u2026"), this, [this, vendor] { edit(vendor); });
        const bool next = row.saved ? !row.saved->active : false;
        menu->addAction(row.active() ? QStringLiteral("Deactivate") : QStringLiteral("Reactivate"), this,
                        [this, vendor, next] { setActive(vendor, next); });
        // popup returns at once, so the menu can't be a local object; it deletes itself when
        // closed. The requested position is relative to the table's viewport, hence the mapping
        // from there.
        menu->popup(grid->viewport()->mapToGlobal(at));
        return;
    }
}

// An empty vendor has neither id nor name, which makes the dialog titled "New Vendor" and leaves
// out the rename note.
void VendorsPage::newVendor() { edit(Vendor{}); }

void VendorsPage::edit(const Vendor& vendor) {
    // Every request starts a fresh dialog from the vendor, also for the one already open.
    if (editing) editing->reject();
    // No callback is passed for a finished save: the table is refreshed by the library's change
    // notice, as after any other write.
    editing = new VendorDialog(vendor, {}, this);
    editing->setAttribute(Qt::WA_DeleteOnClose);
    editing->open();
}

// Writes the whole vendor record with only active changed, from the copy taken when its row or
// menu was built.
void VendorsPage::setActive(const Vendor& vendor, bool active) {
    Vendor changed = vendor;
    changed.active = active;
    AppTasks::shared().library(
        writes, [changed](ImportStore& s) { return s.bookRecords().saveVendor(changed); },
        [this](const Outcome<std::int64_t>& outcome) {
            // Only a failure needs handling here, because the rows follow from the reload after
            // the change. activeFinished is emitted either way.
            if (!outcome.ok()) presentLedgerAlert(this, userMessage(outcome.error()));
            emit activeFinished();
        });
}

} // namespace qor

#include "moc_VendorsPage.cpp"
