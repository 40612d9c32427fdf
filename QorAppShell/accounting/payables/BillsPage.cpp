/*
 * Shows a library's bills in a sortable, paged table, with one opened bill's detail as a widget in
 * a spanning row beneath it. A load runs through AppTasks, checks a shared cancel flag, and
 * delivers bills, saved vendors and a name resolver to the page, which then rebuilds the vendor
 * picker and the rows. Changes of filter, vendor, sort and notice go into one choice, drop the
 * cached order of positions and refill the table; turning a page or opening a bill refills it from
 * that cache. A refill builds a new model, swaps it in, and then adds the detail, whose place and
 * row height are set by hand on resizing and sideways scrolling.
 */
#include "accounting/payables/BillsPage.h"

#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include "controls/Banner.h"
#include "helpers/CalendarLogic.h"
#include "states/EmptyState.h"
#include "controls/FlowLayout.h"
#include "accounting/ledgerkit/HeldForAssistiveTech.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "accounting/ledgerkit/LedgerPager.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "states/LoadedView.h"
#include "controls/PageBody.h"
#include "accounting/payables/PayablesBillDetail.h"
#include "accounting/payables/VendorsPage.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "appcore/Undo.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/cards/EntityNameStore.h>
#include <store/books/BookRecordStore.h>

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

// The order here is relied on by number elsewhere: the constructor paints columns 0, 5 and 6
// itself, fillRows fills cells by position, and askForRoom sets widths for 0 to 6. Moving a column
// means changing all of them together.
const std::vector<LedgerColumn>& billColumns() {
    static const std::vector<LedgerColumn> columns = {
        {QStringLiteral("Reference"), std::nullopt, std::nullopt, false, true},
        {QStringLiteral("Vendor"), std::nullopt, std::nullopt, false, true},
        {QStringLiteral("Bill Date"), 128, std::nullopt, false, true},
        {QStringLiteral("Due Date"), 128, std::nullopt, false, true},
        // 132 wide, so that every column stands beside the sidebar at the window's first size, with
        // the page's scroll bar.
        {QStringLiteral("Total"), 132, std::nullopt, true, true},
        {QStringLiteral("Balance"), 132, std::nullopt, true, true},
        {QStringLiteral("Status"), 120, std::nullopt, false, true},
    };
    return columns;
}

QString today() { return calendarDayString(QDateTime::currentDateTime()); }

// Amounts are whole cents until this point, so sums and comparisons are made on integers and text
// is made last.
QString money(std::int64_t cents) { return ledgerMoneyText(cents, false); }

QString shownDay(const std::optional<std::string>& day) {
    return payablesDisplayDate(day ? std::optional<QString>(QString::fromStdString(*day)) : std::nullopt);
}

// What a screen reader says of a row.
QString rowLabel(const PayablesBill& bill, const QString& day) {
    // The reference, balance and status cells hold no display text, as they are painted from roles
    // of their own, so this one label carries their values along with the rest of the row.
    const auto due = bill.dueDay();
    return QString::fromStdString(bill.ref) + QStringLiteral(", ") + QString::fromStdString(bill.vendor) +
           QStringLiteral(", ") + (due ? QStringLiteral("due ") + shownDay(due) : QStringLiteral("no due date")) +
           QStringLiteral(", total ") + money(bill.totalCents) + QStringLiteral(", paid ") +
           money(bill.shownPaidCents()) + QStringLiteral(", balance ") + money(bill.balanceCents()) +
           QStringLiteral(", ") + bill.statusText(day);
}

// What the painted cells read from the first, the balance and the status columns.
enum BillRole {
    // The roles run on from here, Qt::UserRole + 20 to + 24. fillRows sets them and the painting
    // below picks its branch by which of them a cell has.
    referenceRole = Qt::UserRole + 20,
    openRole,
    owedRole,
    paidRole,
    statusRole,
};

// Shared by the painting and by askForRoom, so that the width asked for a column matches the room
// its text is painted in.
constexpr int cellPadding = 16;

// The reference with its disclosure chevron, the balance over what was paid, and the status capsule,
// painted over the table's own cell (hover, cursor, hairline) rather than made as widgets per row.
class BillCells : public QStyledItemDelegate {
public:
    using Tint = std::optional<std::function<QColor()>>;
    // The wrapped delegate is borrowed, not owned, and must outlive this one. The tint is asked
    // for by row at paint time, so a change of appearance needs no refill.
    BillCells(QAbstractItemDelegate* cells, std::function<Tint(int row)> tint, QObject* parent)
        : QStyledItemDelegate(parent), cells(cells), tintOf(std::move(tint)) {}

    // The wrapped delegate paints the cell first, then one of three branches draws over it: a
    // reference, an owed amount or a status. A cell with none of these roles, as in the detail
    // row, gets nothing more.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        cells->paint(painter, option, index);
        const QRect inner = option.rect.adjusted(cellPadding, 0, -cellPadding, 0);
        painter->save();
        if (const QVariant ref = index.data(referenceRole); ref.isValid()) {
            const bool showing = index.data(openRole).toBool();
            // The symbol is made at the device's own pixel ratio, so that it stays sharp on a
            // high-density screen.
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            const QPixmap chevron =
                symbolPixmap(showing ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                             Theme::mutedForeground(), 10, ratio);
            painter->drawPixmap(QRect(inner.left() + 1, inner.center().y() - 4, 10, 10), chevron);
            // The chevron takes 1 to 11 from the inner edge, so text starting at 16 leaves a gap
            // of 5. askForRoom adds the same 16 to the reference's width.
            const QRect title = inner.adjusted(16, 0, 0, 0);
            painter->setFont(appLabelFont());
            painter->setPen(Theme::foreground());
            painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(ref.toString(), Qt::ElideRight, title.width()));
        } else if (const QVariant owed = index.data(owedRole); owed.isValid()) {
            const QString paid = index.data(paidRole).toString();
            const int owedHeight = QFontMetrics(appLabelFont()).height();
            // The 2 is the gap between the two lines. With nothing paid the height is 0, which
            // centres the balance alone.
            const int paidHeight = paid.isEmpty() ? 0 : QFontMetrics(appCaptionFont()).height() + 2;
            // Centres the two lines as one block. In a height of 44 with an owed line of 16 and a
            // paid line of 13 + 2, the top is (44 - 16 - 15) / 2 = 6; the balance takes 6 to 22
            // and the paid text 24 to 37.
            const int top = inner.top() + (inner.height() - owedHeight - paidHeight) / 2;
            painter->setFont(appLabelFont());
            painter->setPen(Theme::foreground());
            drawAmountText(*painter, QRect(inner.left(), top, inner.width(), owedHeight),
                           Qt::AlignRight | Qt::AlignVCenter, owed.toString());
            if (!paid.isEmpty()) {
                painter->setFont(appCaptionFont());
                painter->setPen(Theme::mutedForeground());
                drawAmountText(*painter, QRect(inner.left(), top + owedHeight + 2, inner.width(), paidHeight - 2),
                               Qt::AlignRight | Qt::AlignVCenter, paid);
            }
        } else if (const QVariant status = index.data(statusRole); status.isValid()) {
            // The capsule may reach nearer the trailing edge than text does, so "Partly Paid" stays whole.
            paintPayablesBadge(*painter, option.rect.adjusted(cellPadding, 0, -4, 0), status.toString(),
                               tintOf(index.row()));
        }
        painter->restore();
    }

    // Row sizes stay the wrapped delegate's, so the painted columns ask for no height of their
    // own.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return cells->sizeHint(option, index);
    }

private:
    QAbstractItemDelegate* cells;
    std::function<Tint(int row)> tintOf;
};

} // namespace

// The resolver starts with no names until a load delivers one. The parts are built before the load
// at the end, because its delivery reaches the picker, the pager, the view and the table.
BillsPage::BillsPage(Open o, QWidget* parent) : QWidget(parent), open(std::move(o)), resolver({}, {}, {}) {
    setObjectName(QStringLiteral("accounting.section.bills"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);
    body->addSection(new LedgerTitle(QStringLiteral("Bills"), std::nullopt, std::nullopt, body));

    // The chips and the vendor picker share a line while it is wide enough; in a narrow window the
    // picker goes under the chips rather than off the page.
    auto* chips = new QWidget(body);
    auto* flow = new FlowLayout(8, chips);
    filters = new LedgerFilters({QStringLiteral("All"), QStringLiteral("Unpaid"), QStringLiteral("Partly Paid"),
                                 QStringLiteral("Overdue"), QStringLiteral("Paid")},
                                choice.filter, chips);
    connect(filters, &LedgerFilters::chosen, this, &BillsPage::setFilter);
    flow->addWidget(filters);
    auto* pickerHolder = new QWidget(chips);
    pickerRow = new QHBoxLayout(pickerHolder);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(pickerHolder);
    body->addSection(chips);
    // Needs pickerRow in place. Nothing is loaded yet, so this first picker offers just "All
    // Vendors".
    rebuildPicker();

    auto* notices = new QWidget(body);
    noticeHolder = new QVBoxLayout(notices);
    noticeHolder->setContentsMargins(0, 0, 0, 0);
    body->addSection(notices);

    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the bills"), 5, [this] { reload(); }, std::nullopt, body);
    content = new QWidget(view);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The columns passed here and the model's column count below come from the same list, so they
    // agree.
    grid = new PayablesTable(billColumns(), true, content);
    grid->setObjectName(QStringLiteral("bills.table"));
    // Vendors and days keep to one line, so no row is measured as it is filled.
    grid->setOneLineRows(true);
    rows = new QStandardItemModel(0, static_cast<int>(billColumns().size()), this);
    grid->setModel(rows);
    auto* painted = new BillCells(
        grid->itemDelegate(),
        [this](int row) {
            // Painting can ask for a row beyond the tints held, and that gets an empty tint rather
            // than a read past the end.
            return row >= 0 && row < static_cast<int>(rowTints.size()) ? rowTints[static_cast<std::size_t>(row)]
                                                                       : BillCells::Tint();
        },
        grid);
    for (int painting : {0, 5, 6}) grid->setItemDelegateForColumn(painting, painted);
    grid->enablePayablesSort(choice.sort);
    connect(grid, &PayablesTable::payablesSortChanged, this, &BillsPage::setSort);
    // The id is checked against the shown bills before it toggles, so an id that the present
    // choice leaves out opens nothing.
    grid->setOpenAction([this](const QVariant& id) {
        const std::vector<PayablesBill> list = shownBills();
        if (std::any_of(list.begin(), list.end(), [&](const PayablesBill& b) { return b.id == id.toLongLong(); }))
            toggle(id.toLongLong());
    });
    connect(grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // The id sits on the first column, so a click anywhere in the row looks there. The detail
        // row has no id, and a click on it therefore does not close the bill.
        const QVariant id = rows->index(index.row(), 0).data(LedgerTable::idRole);
        if (id.isValid()) toggle(id.toLongLong());
    });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Below the last row rowAt gives -1, which makes an invalid index and an invalid id, so no
        // menu appears there or on the detail row.
        const QVariant id = rows->index(grid->rowAt(at.y()), 0).data(LedgerTable::idRole);
        if (!id.isValid()) return;
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The id is copied into the action, since a load may replace the rows while the menu
        // stands open.
        menu->addAction(QStringLiteral("Open Document"), this, [this, bill = id.toLongLong()] {
            if (open) open(bill);
        });
        menu->popup(grid->viewport()->mapToGlobal(at));
    });
    column->addWidget(grid);
    pager = new LedgerPager(pageSize, 0, content);
    pager->hide();
    connect(pager, &LedgerPager::pageChanged, this, &BillsPage::setPage);
    column->addWidget(pager);
    column->addStretch(1);
    body->addSection(view);
    layout->addWidget(body);
    // The viewport is watched rather than the page, because the detail's width follows the
    // viewport, which also changes when a scroll bar comes or goes.
    grid->viewport()->installEventFilter(this);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitDetail(); });

    // A reload keeps the choice, the opened bill and the page number; fillRows brings the page
    // back into range if there are fewer bills.
    LibraryChanges::onChange(this, ledgerChanges, [this] { reload(); });
    reload();
}

BillsPage::~BillsPage() {
    // Tells a load still running to stop. The work holds its own share of the flag, so the flag
    // outlives the page.
    if (running) running->store(true);
}

std::vector<PayablesBill> BillsPage::shown(const std::vector<PayablesBill>& bills, const Choice& choice,
                                           const EntityResolver& resolver, const QString& day) {
    std::vector<PayablesBill> out;
    for (std::size_t i : shownIndices(bills, choice, resolver, day)) out.push_back(bills[i]);
    return out;
}

std::vector<std::size_t> BillsPage::shownIndices(const std::vector<PayablesBill>& bills, const Choice& choice,
                                                 const EntityResolver& resolver, const QString& day) {
    const bool allVendors = choice.vendor == QStringLiteral("all");
    // Vendors are compared by the root the resolver gives, so bills under different names of one
    // entity pass the same filter.
    const std::string vendorRoot = allVendors ? std::string() : resolver.rootOf(choice.vendor.toStdString());
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < bills.size(); ++i) {
        const PayablesBill& bill = bills[i];
        // The notice's bill passes whatever the filter and vendor are, so that a bill whose status
        // has just changed does not vanish from under its notice.
        const bool named = choice.notice && choice.notice->bill == bill.id;
        // The filter is matched against the status text itself, so the chips' labels must stay the
        // same words that statusText gives.
        const bool status = choice.filter == QStringLiteral("All") || bill.statusText(day) == choice.filter;
        const bool vendor = allVendors || resolver.rootOf(bill.vendor) == vendorRoot;
        if (named || (status && vendor)) out.push_back(i);
    }
    if (choice.sort) {
        const PayablesSort sort = *choice.sort;
        // Equal bills give false in both directions, as the order wants exactly -1 or 1. The sort
        // being stable, they keep their loaded order when descending too, rather than reversing.
        std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) {
            return PayablesBill::compare(bills[a], bills[b], sort.column, day) == (sort.ascending ? -1 : 1);
        });
    }
    return out;
}

std::vector<PopupOption> BillsPage::vendorOptions(const std::vector<PayablesBill>& bills,
                                                  const std::vector<Vendor>& saved, const EntityResolver& resolver) {
    std::vector<PopupOption> options = {{QStringLiteral("all"), QStringLiteral("All Vendors")}};
    // A name serves as both the option's value and its label, and setVendor later takes that name
    // back as the choice.
    for (const PayablesVendor& row : PayablesVendor::rows(bills, saved, resolver))
        if (row.active()) options.push_back({QString::fromStdString(row.name), QString::fromStdString(row.name)});
    return options;
}

void BillsPage::rebuildPicker() {
    std::vector<PopupOption> options = {{QStringLiteral("all"), QStringLiteral("All Vendors")}};
    if (loaded) options = vendorOptions(*loaded, saved, resolver);
    // The new picker opens on the present choice, so a reload does not reset the vendor filter.
    auto* fresh = new PopupSelect(QStringLiteral("Vendor"), std::nullopt, options, choice.vendor, 192, 36,
                                  pickerRow->parentWidget());
    fresh->setObjectName(QStringLiteral("bills.vendor"));
    connect(fresh, &PopupSelect::selected, this, &BillsPage::setVendor);
    if (picker) {
        // replaceWidget hands back the old layout item, which the caller must delete. It leaves
        // the old picker itself alone, so that is retired separately.
        delete pickerRow->replaceWidget(picker, fresh);
        retireWidget(picker);
    } else {
        pickerRow->addWidget(fresh);
    }
    picker = fresh;
}

void BillsPage::reload() { load(false); }

// On the read lane, so that a long write never holds the bills back; on the library lane only when
// a bill whose paying line is gone has to open again first.
void BillsPage::load(bool onLibraryLane) {
    // What one run brings back: bills, or a failure, or the word that bills must be opened first.
    // Saved vendors and the resolver are extras whose own failure does not fail the load.
    struct Read {
        std::optional<std::vector<PayablesBill>> bills;
        std::exception_ptr failure;
        bool opensBills = false;
        std::vector<Vendor> saved;
        std::optional<EntityResolver> resolver;
    };
    // A newer load ends the running one between two bills.
    if (running) running->store(true);
    // Each load gets a flag of its own. Clearing the old one for reuse would set the cancelled
    // load going again.
    running = std::make_shared<std::atomic<bool>>(false);
    // The work captures the flag and the lane but not the page, so it touches no widget and does
    // not depend on the page still being there.
    auto work = [flag = running, onLibraryLane](ImportStore& s) {
        Read read;
        try {
            read.bills = onLibraryLane ? loadPayablesBills(s, flag.get()) : readPayablesBills(s, flag.get());
            // No list and no exception means the read lane cannot finish this. The run returns at
            // once, and the delivery starts again on the library lane.
            if (!read.bills) {
                read.opensBills = true;
                return read;
            }
        } catch (const BillsLoadCancelled&) {
            // Passed on rather than kept as a failure, so that the delivery can tell a replaced
            // load from one that went wrong.
            throw;
        } catch (...) {
            // Kept instead of thrown, so the vendors and names below are still read and delivered
            // along with it.
            read.failure = std::current_exception();
        }
        try {
            read.saved = s.bookRecords().vendors();
        } catch (const std::exception&) {
            // Without the saved vendors the bills still show, and the picker is built from the
            // bills alone.
            read.saved.clear();
        }
        try {
            read.resolver = s.entityNames().entityResolver();
        } catch (const std::exception&) {
            read.resolver.reset();
        }
        return read;
    };
    auto deliver = [this](const Outcome<Read>& outcome) {
        Read read;
        if (outcome.ok()) {
            read = outcome.value();
        } else {
            // A newer load took over; a locked library never ran the work at all.
            try {
                std::rethrow_exception(outcome.error());
            } catch (const BillsLoadCancelled&) {
                // The newer load delivers its own result, so the page is left as it is and
                // loadFinished is not sent.
                return;
            } catch (...) {
                read.failure = outcome.error();
            }
        }
        // Nothing has been stored yet, so what the page shows stays until the second run delivers.
        if (read.opensBills) return load(true);
        saved = read.saved;
        resolver = read.resolver.value_or(EntityResolver({}, {}, {}));
        // The cached positions point into the old list of bills. Left in place, they could pick
        // wrong bills or reach past the end of a shorter list.
        refilter();
        if (read.failure) {
            // Dropping the old bills makes fillRows empty the table, so none of them linger behind
            // the failure message.
            loaded.reset();
            view->setFailed(userMessage(read.failure));
        } else {
            loaded = read.bills;
            if (view->current() != content) view->setContent(content);
        }
        // Comes after the bills, saved vendors and resolver are stored, because the options are
        // worked out from all three.
        rebuildPicker();
        fillRows();
        // Sent after a failed load as well as a good one; bills() tells them apart, being empty of
        // a value after a failure.
        emit loadFinished();
    };
    if (onLibraryLane) return AppTasks::shared().library(this, std::move(work), std::move(deliver));
    AppTasks::shared().libraryRead(this, std::move(work), std::move(deliver));
}

// Covers all pages, not just the present one, and works the list out afresh rather than from the
// cached order.
std::vector<PayablesBill> BillsPage::shownBills() const {
    if (!loaded) return {};
    return shown(*loaded, choice, resolver, today());
}

void BillsPage::setFilter(const QString& filter) {
    choice.filter = filter;
    refilter();
    pageNumber = 0;
    // Keeps the chips in step when the filter is set from code rather than by a click on them.
    filters->setSelection(filter);
    fillRows();
}

void BillsPage::setVendor(const QString& vendor) {
    choice.vendor = vendor;
    refilter();
    pageNumber = 0;
    if (picker) picker->setSelection(vendor);
    fillRows();
}

void BillsPage::setSort(const std::optional<PayablesSort>& sort) {
    choice.sort = sort;
    refilter();
    pageNumber = 0;
    fillRows();
}

void BillsPage::toggle(std::int64_t bill) {
    // At most one bill is open. With 7 open, toggling 7 closes it, while toggling 9 closes 7 and
    // opens 9. The order does not depend on this, so the cache is kept.
    expanded = expanded == bill ? std::nullopt : std::optional<std::int64_t>(bill);
    fillRows();
}

void BillsPage::setNotice(const std::optional<BillNotice>& notice) {
    choice.notice = notice;
    refilter();
    showNotice();
    // The page turns to the bill the notice is about, wherever its change moved it.
    if (notice && loaded) {
        const std::vector<PayablesBill> list = shownBills();
        const auto at =
            std::find_if(list.begin(), list.end(), [&](const PayablesBill& b) { return b.id == notice->bill; });
        // Division gives the zero-based page: position 120 with 50 to a page is page 2, the third.
        // A bill that is not among the loaded ones leaves the page as it was.
        if (at != list.end()) pageNumber = static_cast<int>((at - list.begin()) / pageSize);
    }
    fillRows();
}

void BillsPage::refilter() { shownOrder.reset(); }

void BillsPage::setPage(int page) {
    // Also ends the round trip when fillRows sets the pager to the page already held, which would
    // otherwise fill the rows again.
    if (page == pageNumber) return;
    pageNumber = page;
    fillRows();
}

void BillsPage::showNotice() {
    // The member is cleared as the old banner is retired, so noticeBanner() gives null when no new
    // one follows.
    retireWidget(std::exchange(banner, nullptr));
    if (!choice.notice) return;
    auto* undoButton = makeButton(QStringLiteral("Undo"), ButtonVariant::outline, true);
    undoButton->setObjectName(QStringLiteral("bills.noticeUndo"));
    auto* dismiss = makeButton(QStringLiteral("Dismiss"), ButtonVariant::outline, true);
    dismiss->setObjectName(QStringLiteral("bills.noticeDismiss"));
    banner = new Banner(Banner::Style::info, QStringLiteral("checkmark.circle"), choice.notice->text, std::nullopt,
                        {undoButton, dismiss}, this);
    banner->setObjectName(QStringLiteral("bills.notice"));
    QUndoStack* stack = undoManager(this);
    // Sets the button's state for now; the connection below then follows the stack as it changes.
    // Without a stack the button stays disabled.
    undoButton->setEnabled(stack && stack->canUndo());
    if (stack) connect(stack, &QUndoStack::canUndoChanged, undoButton, &QWidget::setEnabled);
    connect(undoButton, &QPushButton::clicked, this, [this] { undo(); });
    // Goes through setNotice rather than just hiding the banner, so a bill that showed only
    // because of the notice leaves the list too.
    connect(dismiss, &QPushButton::clicked, this, [this] { setNotice(std::nullopt); });
    noticeHolder->addWidget(banner);
}

void BillsPage::undo() {
    if (QUndoStack* stack = undoManager(this)) stack->undo();
}

// The rows go into a model of their own before the table sees it: a table told of each cell as
// it is set sizes every row again each time, which takes seconds at a few hundred bills.
void BillsPage::replaceRows(QStandardItemModel* fresh) {
    // Spans belong to the table by row number, not to the model, so the old detail row's span
    // would otherwise cover another bill's row.
    grid->clearSpans();
    // setModel makes a new selection model and does not delete the old one, so it is remembered
    // here and deleted once the new one is in place.
    QItemSelectionModel* selection = grid->selectionModel();
    grid->setModel(fresh);
    delete selection;
    // Deleted later, because the call may come from a click that still holds an index of the old
    // model.
    std::exchange(rows, fresh)->deleteLater();
}

void BillsPage::fillRows() {
    const int columns = static_cast<int>(billColumns().size());
    auto* fresh = new QStandardItemModel(0, columns, this);
    // The detail goes with the old model's rows. Clearing these first makes fitDetail return early
    // if a scroll or resize comes during the swap.
    opened = nullptr;
    detailRow = -1;
    retireWidget(std::exchange(empty, nullptr));
    const QString day = today();
    // The day counts as well as the choice, since a bill's status depends on it: a page left open
    // past midnight filters anew at its next fill.
    if (!shownOrder || shownOn != day) {
        shownOrder = loaded ? shownIndices(*loaded, choice, resolver, day) : std::vector<std::size_t>();
        shownOn = day;
    }
    const int total = static_cast<int>(shownOrder->size());
    // With 120 bills the last page is 119 / 50 = 2, so page 4 becomes 2; with 100 it is 99 / 50 =
    // 1, not an empty third page. With none, the result is 0.
    pageNumber = std::clamp(pageNumber, 0, std::max(0, (total - 1) / pageSize));
    pager->setTotal(total);
    pager->setPage(pageNumber);
    pager->setVisible(total > pageSize);
    std::vector<PayablesBill> list;
    // Page 2 of 120 bills takes positions 100 to 119, the total cutting it short of 150.
    for (int at = pageNumber * pageSize; at < std::min(total, (pageNumber + 1) * pageSize); ++at)
        list.push_back((*loaded)[(*shownOrder)[static_cast<std::size_t>(at)]]);
    askForRoom(list);
    if (!loaded || list.empty()) {
        replaceRows(fresh);
        // With nothing loaded there is no saying that there are no bills, so the table is emptied
        // without an empty state.
        if (!loaded) return;
        const bool none = loaded->empty();
        empty = new EmptyState(
            QStringLiteral("doc.text"), none ? QStringLiteral("No bills") : QStringLiteral("No matching bills"),
            none ? QStringLiteral("Bills you save (invoices, utility, insurance, medical and tax bills) show here, "
                                  "with what your statements paid on them.")
                 : QStringLiteral("Choose All and All Vendors to see every bill."),
            std::nullopt, content);
        empty->setObjectName(QStringLiteral("bills.empty"));
        // Position 1 is just after the table and before the pager.
        static_cast<QVBoxLayout*>(content->layout())->insertWidget(1, empty);
        grid->updateGeometry();
        return;
    }
    const bool detailShown =
        std::any_of(list.begin(), list.end(), [&](const PayablesBill& b) { return expanded == b.id; });
    // The opened bill needs a row more, and only if it is on this page: 50 bills with one open
    // make 51 rows.
    fresh->setRowCount(static_cast<int>(list.size()) + (detailShown ? 1 : 0));
    rowTints.assign(static_cast<std::size_t>(fresh->rowCount()), std::nullopt);
    int next = 0;
    for (const PayablesBill& bill : list) {
        // Rows and bills part company after an opened bill. Of three bills with the second open,
        // the bills stand in rows 0, 1 and 3 and the detail in row 2, so tints are stored by row,
        // not by place in the list.
        const int r = next++;
        const QString vendor = QString::fromStdString(bill.vendor), ref = QString::fromStdString(bill.ref);
        const bool showing = expanded == bill.id;
        const QStringList cells = {
            QString(), vendor,   shownDay(bill.date), shownDay(bill.dueDay()), money(bill.totalCents),
            QString(), QString()};
        for (int c = 0; c < columns; ++c) fresh->setItem(r, c, new QStandardItem(cells[c]));
        QStandardItem* first = fresh->item(r, 0);
        first->setData(static_cast<qlonglong>(bill.id), LedgerTable::idRole);
        first->setData(rowLabel(bill, day), Qt::AccessibleTextRole);
        first->setData(showing ? QStringLiteral("Details shown") : QStringLiteral("Details hidden"),
                       Qt::AccessibleDescriptionRole);
        first->setData(ref, referenceRole);
        first->setData(showing, openRole);
        first->setToolTip(ref);
        fresh->item(r, 1)->setToolTip(vendor);
        fresh->item(r, 5)->setData(money(bill.balanceCents()), owedRole);
        // With nothing paid the role stays unset, and the painting centres the balance on its own.
        if (bill.shownPaidCents() != 0)
            fresh->item(r, 5)->setData(money(bill.shownPaidCents()) + QStringLiteral(" paid"), paidRole);
        fresh->item(r, 6)->setData(bill.statusText(day), statusRole);
        rowTints[static_cast<std::size_t>(r)] = bill.statusTint(day);
        if (!showing) continue;
        const int d = next++;
        // These cells carry no id and no painting roles, which is what keeps clicks, the menu and
        // the painted cells off the detail row.
        for (int c = 0; c < columns; ++c) fresh->setItem(d, c, new QStandardItem());
        detailRow = d;
    }
    replaceRows(fresh);
    if (detailRow < 0) return;

    // The one opened bill's detail is a widget, spanning its row under the bill.
    const PayablesBill& bill =
        *std::find_if(list.begin(), list.end(), [&](const PayablesBill& b) { return expanded == b.id; });
    // Must follow replaceRows, which clears the spans.
    grid->setSpan(detailRow, 0, 1, columns);
    // The detail keeps to the visible width while the columns scroll sideways under it.
    auto* holder = new QWidget(grid->viewport());
    holder->setObjectName(QStringLiteral("bills.detailRow"));
    // The callback may come when the page is already gone, and the guarded pointer then makes it
    // do nothing.
    QPointer<BillsPage> self(this);
    opened = new PayablesBillDetail(
        bill, open,
        [self](const std::optional<BillNotice>& notice) {
            if (self) self->setNotice(notice);
        },
        holder);
    // The table owns the holder from here on. The holder has no layout, so the detail gets its
    // place from fitDetail below.
    grid->setIndexWidget(rows->index(detailRow, 0), holder);
    holdForAssistiveTech(content, holder);
    fitDetail();
}

// The reference asks for its widest text with the chevron, the vendor for its widest name, each
// with the cell's padding; the table gives them that room where it has it, taking it from the
// dates, amounts and status beyond their widest texts before either is cut.
void BillsPage::askForRoom(const std::vector<PayablesBill>& list) {
    // The fonts measured must be those painted: the label font for the reference and balance, the
    // caption font for the paid line.
    const QFontMetrics refs(appLabelFont()), vendors(appBodyFont());
    const QString day = today();
    int ref = 0, vendor = 0, billDay = 0, dueDay = 0, total = 0, balance = 0, status = 0;
    for (const PayablesBill& bill : list) {
        ref = std::max(ref, refs.horizontalAdvance(QString::fromStdString(bill.ref)));
        vendor = std::max(vendor, vendors.horizontalAdvance(QString::fromStdString(bill.vendor)));
        billDay = std::max(billDay, vendors.horizontalAdvance(shownDay(bill.date)));
        dueDay = std::max(dueDay, vendors.horizontalAdvance(shownDay(bill.dueDay())));
        total = std::max(total, tabularWidth(appBodyFont(), money(bill.totalCents)));
        balance = std::max(balance, tabularWidth(appLabelFont(), money(bill.balanceCents())));
        if (bill.shownPaidCents() != 0)
            balance = std::max(balance,
                               tabularWidth(appCaptionFont(), money(bill.shownPaidCents()) + QStringLiteral(" paid")));
        status = std::max(status, payablesBadgeWidth(bill.statusText(day)));
    }
    // The text, the 16 before it for the chevron, padding on both sides and 2 to spare: a
    // reference 90 wide asks for 90 + 16 + 32 + 2 = 140.
    grid->setFlexibleWant(0, ref + 16 + 2 * cellPadding + 2);
    grid->setFlexibleWant(1, vendor + 2 * cellPadding + 2);
    grid->setContentWidth(2, billDay + 2 * cellPadding + 2);
    grid->setContentWidth(3, dueDay + 2 * cellPadding + 2);
    grid->setContentWidth(4, total + 2 * cellPadding + 2);
    grid->setContentWidth(5, balance + 2 * cellPadding + 2);
    // The capsule stands from the cell's leading padding to 4 before its end.
    grid->setContentWidth(6, status + cellPadding + 4 + 2);
}

void BillsPage::fitDetail() {
    if (!opened || detailRow < 0 || detailRow >= rows->rowCount()) return;
    // Leaves 16 on each side, so a viewport of 900 gives 868; a very narrow one still gives at
    // least 1.
    const int width = std::max(1, grid->viewport()->width() - 32);
    // Style and layout are brought up to date first, as the heights asked for below would
    // otherwise be stale.
    opened->ensurePolished();
    opened->layout()->activate();
    const int height =
        std::max(opened->hasHeightForWidth() ? opened->heightForWidth(width) : 0, opened->sizeHint().height());
    // The holder moves left with the columns, so the scroll offset is added back: scrolled by 120,
    // the detail stands at 136 in the holder and still 16 from the viewport's edge.
    opened->setGeometry(grid->horizontalScrollBar()->value() + 16, 16, width, height);
    // The table sizes its rows to their widgets' hints.
    if (QWidget* holder = opened->parentWidget()) holder->setMinimumHeight(height + 32);
    // Adds 16 above and below, so a detail 300 high gets a row of 332.
    grid->setRowHeight(detailRow, height + 32);
    grid->updateGeometry();
}

bool BillsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid->viewport() && event->type() == QEvent::Resize) fitDetail();
    // The resize is only observed, and goes on to the viewport as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace qor

#include "moc_BillsPage.cpp"
