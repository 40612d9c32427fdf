/*
 * Shows the classes with their count, revenue, expenses and net for one calendar year, and a
 * profit and loss card for the class picked in the table. A load stores the transactions and
 * classes, recompute turns them into rows for the shown year, and display keeps those rows before
 * filling the table and placing the card. Changing the year starts again at recompute, and picking
 * a class just redraws from the rows already kept. A save writes the class, takes the fresh class
 * list from the same task and recomputes, without rereading the transactions.
 */
#include "accounting/budgets/ClassesPage.h"

#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include <ledger/SharedLedgerRows.h>
#include "appcore/ComputeTask.h"
#include "states/EmptyState.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "accounting/budgets/LedgerProfitLossCard.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "states/LoadedView.h"
#include "sheets/NameSheet.h"
#include "controls/PageAction.h"
#include "controls/PageBody.h"
#include "controls/PageHeader.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/books/BookRecordStore.h>

#include <QDate>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

namespace qor {
namespace {

// Positions in the model and in classColumns(), so a column that is added or moved must change
// here, in that list and in the cells built by fillRows.
enum Column { classColumn, countColumn, revenueColumn, expensesColumn, netColumn, statusColumn, actionsColumn };

// Built on first use and then shared: the table takes its headings from it, the model its column
// count, and the delegate looks up a cell's alignment by column index.
const std::vector<LedgerColumn>& classColumns() {
    static const std::vector<LedgerColumn> columns = {
        {QStringLiteral("Class"), std::nullopt, std::nullopt, false, false},
        {QStringLiteral("Transactions"), 120, std::nullopt, true, false},
        {QStringLiteral("Revenue"), 128, std::nullopt, true, false},
        {QStringLiteral("Expenses"), 128, std::nullopt, true, false},
        {QStringLiteral("Net"), 128, std::nullopt, true, false},
        {QStringLiteral("Status"), 96, std::nullopt, false, false},
        {QStringLiteral("Actions"), 96, std::nullopt, false, false},
    };
    return columns;
}

// These bounds apply to the step buttons, not to typing. With 5 typed as the year, Next Year
// clamps 6 to 1990, and at 2100 it stays at 2100.
constexpr int firstYear = 1990;
constexpr int lastYear = 2100;
// Shared by the painted cells and the action buttons' layout, so both start at the same inset from
// the cell's edge.
constexpr int cellPadding = 16;
constexpr int toneRole = Qt::UserRole + 10;
// plain has to stay first, with the value 0: a cell without tone data gives an invalid variant,
// whose toInt() is 0, and so is drawn in the ordinary colour.
enum Tone { plain, successTone, destructiveTone };

// The rows of the classes table: the shown class's fill and turned chevron, amounts with equal
// digit widths, and the tones of the net and the status.
class ClassCellDelegate : public QStyledItemDelegate {
public:
    // The selection is asked for through a callback at paint time, so the delegate holds no copy
    // of it that could fall behind the page.
    ClassCellDelegate(LedgerTable* table, std::function<std::optional<std::int64_t>()> selected)
        : QStyledItemDelegate(table), table(table), selected(std::move(selected)) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const QRect cell = option.rect;
        // The id is stored on the class column's item alone, so a cell of another column looks it
        // up there to learn whether its row is the shown one.
        const QVariant id = index.model()->index(index.row(), classColumn).data(LedgerTable::idRole);
        // Validity is tested first because an invalid variant would convert to 0 and could be
        // compared as if it were an id.
        const bool shown = id.isValid() && selected() == id.toLongLong();
        QColor fill = Theme::muted();
        if (shown) {
            // Scales the theme colour's own alpha instead of replacing it: an alpha of 0.8 becomes
            // 0.4 here. The shown row's fill wins over the hover fill.
            fill.setAlphaF(0.5 * fill.alphaF());
            p->fillRect(cell, fill);
        } else if (index.row() == table->hoveredRow()) {
            fill.setAlphaF(0.6 * fill.alphaF());
            p->fillRect(cell, fill);
        }
        // A one-pixel divider along the cell's bottom edge, left out under the last row. It is
        // drawn after the fill, which would otherwise cover it.
        if (index.row() != index.model()->rowCount() - 1)
            p->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), Theme::border());
        const QRect inner = cell.adjusted(cellPadding, 0, -cellPadding, 0);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (index.column() == classColumn) {
            const QPixmap chevron = symbolPixmap(QStringLiteral("chevron.right"), Theme::mutedForeground(), 10,
                                                 p->device()->devicePixelRatioF());
            const QSizeF size = chevron.deviceIndependentSize();
            // This inner save keeps the move and the turn to the chevron. Without the matching
            // restore the class name would be drawn shifted, and rotated too in the shown row.
            p->save();
            // Moves the origin to the chevron's centre, so that it turns in place; drawing from
            // minus half its size puts it back around that point. A turn of 90 degrees makes the
            // right-pointing chevron point down.
            p->translate(inner.left() + size.width() / 2, inner.center().y() + 0.5);
            if (shown) p->rotate(90);
            p->drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), chevron);
            p->restore();
            p->setFont(appLabelFont());
            p->setPen(Theme::foreground());
            // The name starts 4 pixels after the chevron and is elided to the width that is left;
            // the tooltip set in fillRows carries it whole.
            const QRect name = inner.adjusted(static_cast<int>(size.width()) + 4, 0, 0, 0);
            p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(p->font()).elidedText(text, Qt::ElideRight, name.width()));
            p->restore();
            return;
        }
        const int tone = index.data(toneRole).toInt();
        p->setPen(tone == successTone       ? Theme::success()
                  : tone == destructiveTone ? Theme::destructive()
                                            : Theme::foreground());
        p->setFont(appBodyFont());
        // The column definition decides the alignment, so making a column trailing there changes
        // its cells here as well.
        if (classColumns()[static_cast<std::size_t>(index.column())].trailing)
            drawAmountText(*p, inner, Qt::AlignRight | Qt::AlignVCenter, text);
        else
            drawTabularText(*p, inner, Qt::AlignLeft | Qt::AlignVCenter, text);
        p->restore();
    }

    // Fixes the row height at 48, whatever the text or font.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), 48};
    }

private:
    LedgerTable* table;
    std::function<std::optional<std::int64_t>()> selected;
};

} // namespace

// Gives one row for each class, in the order given, even when the year has no transactions for it:
// its count is then 0. Transactions without a class, or with the id of a class that isn't listed,
// enter no row but still take part in the search for paired payments.
std::vector<LedgerClassYear> LedgerClassYear::rows(const std::vector<LedgerClass>& classes,
                                                   const std::vector<LedgerTransaction>& transactions, int year) {
    // Grouping once by class saves a pass over the whole transaction list for each class.
    std::unordered_map<std::int64_t, std::vector<LedgerTransaction>> groups;
    for (const LedgerTransaction& t : transactions)
        if (t.classID) groups[*t.classID].push_back(t);
    // Both bounds are inclusive and compared as text, which follows date order for four-digit
    // years and days written the same way. For 2024, "2024-12-31" is kept, while "2025-01-01"
    // sorts after the end and is dropped.
    const std::string start = std::to_string(year) + "-01-01";
    const std::string end = std::to_string(year) + "-12-31";
    // Pairs across two classes, or a class and none, are only seen over every transaction.
    const LedgerProfitLoss::PairedPayments paired = LedgerProfitLoss::pairedCardPayments(transactions);
    std::vector<LedgerClassYear> out;
    for (const LedgerClass& item : classes) {
        std::vector<LedgerTransaction> kept;
        if (auto group = groups.find(item.id); group != groups.end())
            for (const LedgerTransaction& t : group->second) {
                // A transaction with no report day gives null here and is left out of both the
                // count and the report.
                const std::string* day = ledgerReportDay(t);
                if (day && *day >= start && *day <= end) kept.push_back(t);
            }
        LedgerClassYear row;
        row.item = item;
        // Counts the transactions dated in the year before the report is made, so it doesn't
        // depend on how the report treats paired payments.
        row.count = static_cast<std::int64_t>(kept.size());
        row.report = LedgerProfitLoss(kept, start, end, paired);
        out.push_back(std::move(row));
    }
    return out;
}

// Builds the controls, subscribes to ledger changes and starts the first load. The two plain child
// objects are the contexts handed to the compute and write tasks, while load passes the page
// itself.
ClassesPage::ClassesPage(Open o, QWidget* parent)
    : QWidget(parent), open(std::move(o)), shownYear(QDate::currentDate().year()), computing(new QObject(this)),
      writes(new QObject(this)) {
    setObjectName(QStringLiteral("accounting.section.classes"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);
    auto* header = new PageHeader(QStringLiteral("Classes"),
                                  QStringLiteral("Classes are optional labels for transactions (e.g. a property, a "
                                                 "project or a line of business). Give a transaction its class by "
                                                 "clicking it in Transactions."),
                                  body);
    auto* yearControl = new QWidget(header);
    yearControl->setObjectName(QStringLiteral("classes.year"));
    yearControl->setAccessibleName(QStringLiteral("Year"));
    auto* yearRow = new QHBoxLayout(yearControl);
    yearRow->setContentsMargins(0, 0, 0, 0);
    yearRow->setSpacing(4);
    yearText = new QLineEdit(QString::number(shownYear), yearControl);
    yearText->setObjectName(QStringLiteral("classes.yearField"));
    yearText->setAccessibleName(QStringLiteral("Year"));
    yearText->setValidator(new QIntValidator(0, 9999, yearText));
    yearText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    yearText->setFixedWidth(64);
    // textEdited fires for the user's typing but not for setText, so setYear can write to the
    // field without calling itself again. An emptied field doesn't parse as a number and leaves
    // the shown year as it was.
    connect(yearText, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool number = false;
        const int typed = text.toInt(&number);
        if (number) setYear(typed);
    });
    yearRow->addWidget(yearText);
    const auto stepButton = [&](const QString& symbol, const QString& name, int by) {
        auto* button = new QToolButton(yearControl);
        button->setObjectName(by < 0 ? QStringLiteral("classes.previousYear") : QStringLiteral("classes.nextYear"));
        button->setIcon(symbolIcon(symbol));
        button->setAccessibleName(name);
        button->setToolTip(name);
        // The step is captured by value because the click comes long after this helper has
        // returned.
        connect(button, &QToolButton::clicked, this,
                [this, by] { setYear(std::clamp(shownYear + by, firstYear, lastYear)); });
        yearRow->addWidget(button);
    };
    stepButton(QStringLiteral("chevron.left"), QStringLiteral("Previous Year"), -1);
    stepButton(QStringLiteral("chevron.right"), QStringLiteral("Next Year"), 1);
    header->actions()->addWidget(yearControl);
    auto* add = makePayablesNewButton(
        QStringLiteral("New Class\u2026"), [this] { newClass(); }, header);
    add->setObjectName(QStringLiteral("classes.new"));
    add->setToolTip(QStringLiteral("New class"));
    header->actions()->addWidget(add);
    body->addSection(header);

    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the classes"), 3, [this] { load(); }, std::nullopt, body);
    content = new QWidget(view);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    grid = new LedgerTable(classColumns(), false, content);
    grid->setObjectName(QStringLiteral("classes.table"));
    grid->setBordered(false);
    grid->setItemDelegate(new ClassCellDelegate(grid, [this] { return chosen; }));
    model = new QStandardItemModel(0, static_cast<int>(classColumns().size()), this);
    grid->setModel(model);
    // A click in any column picks the row's class, since the id is read from the class column and
    // not from the clicked cell.
    connect(grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        const QVariant id = model->index(index.row(), classColumn).data(LedgerTable::idRole);
        if (id.isValid()) toggleSelection(id.toLongLong());
    });
    grid->setOpenAction([this](const QVariant& id) { toggleSelection(id.toLongLong()); });
    // Without this policy the table would not emit customContextMenuRequested. For a scroll area
    // the signal's point is in viewport coordinates, which is what contextMenu relies on.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, &ClassesPage::contextMenu);
    column->addWidget(grid);
    // Keeps a fixed place under the table for the card, so that placeCard can swap it without
    // disturbing the rest of the column.
    cardHolder = new QVBoxLayout;
    cardHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(cardHolder);
    column->addStretch(1);
    body->addSection(view);
    layout->addWidget(body);

    LibraryChanges::onChange(this, ledgerChanges, [this] { load(); });
    load();
}

// Publishes the page's New Class action each time the page is shown; when no FocusedValues is
// found for it, nothing is published.
void ClassesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PageActionSet set;
    set.newAction = PageAction{QStringLiteral("New Class"), [this] { newClass(); }, std::nullopt, false};
    if (auto* values = FocusedValues::find(this)) {
        values->pageActions(set);
        values->publish();
    }
}

// Reads transactions and classes in one task and stores them together. A failed read shows the
// error and leaves the stored data alone. loadFinished follows either outcome and reports the end
// of the read; rowsShown is the signal that the table has been filled.
void ClassesPage::load() {
    AppTasks::shared().libraryRead(
        this,
        [](ImportStore& store) {
            return std::pair(sharedUncoveredTransactions(store), store.bookRecords().ledgerClasses());
        },
        [this](
            const Outcome<std::pair<std::shared_ptr<const std::vector<LedgerTransaction>>, std::vector<LedgerClass>>>&
                outcome) {
            if (!outcome.ok()) {
                view->setFailed(userMessage(outcome.error()));
            } else {
                all = outcome.value().first;
                classes = outcome.value().second;
                recompute();
            }
            emit loadFinished();
        });
}

void ClassesPage::recompute() {
    // Both parts are needed, and a year change or a save can arrive before the first load has
    // succeeded. The year is remembered by then, so the recompute after that load uses it.
    if (!all || !classes) return;
    computeTask(
        computing,
        [rows = all, listed = *classes, year = shownYear] { return LedgerClassYear::rows(listed, *rows, year); },
        [this](const Outcome<std::vector<LedgerClassYear>>& outcome) {
            if (!outcome.ok()) {
                view->setFailed(userMessage(outcome.error()));
                return;
            }
            display(outcome.value());
        });
}

void ClassesPage::setYear(int chosenYear) {
    // Rewrites the field only when its text differs, as setText would move the cursor to the end
    // during typing. A typed "02" becomes "2". This runs before the early return, so the field is
    // tidied even when the year stays the same.
    if (yearText->text() != QString::number(chosenYear)) yearText->setText(QString::number(chosenYear));
    if (chosenYear == shownYear) return;
    shownYear = chosenYear;
    recompute();
}

// The rows are stored first because both fillRows and placeCard read them. The content goes into
// the view only if something else, such as a failure, is showing there.
void ClassesPage::display(std::vector<LedgerClassYear> computed) {
    shownRows = std::move(computed);
    fillRows();
    placeCard();
    if (view->current() != content) view->setContent(content);
    emit rowsShown();
}

// Rebuilds the table from nothing, buttons included. shownRows must hold a value, which may be an
// empty list: display sets it, and the selection methods check it before calling.
void ClassesPage::fillRows() {
    model->setRowCount(0);
    retireWidget(std::exchange(empty, nullptr));
    if (shownRows->empty()) {
        empty = new EmptyState(QStringLiteral("tag"), QStringLiteral("No classes yet"),
                               QStringLiteral("Create classes to tag transactions by property, project, or line of "
                                              "business."),
                               EmptyState::Action{QStringLiteral("New Class\u2026"), [this] { newClass(); }}, content);
        empty->setObjectName(QStringLiteral("classes.empty"));
        // Index 1 is just after the table and before the card's layout. The cast holds because the
        // constructor gave content a QVBoxLayout.
        static_cast<QVBoxLayout*>(content->layout())->insertWidget(1, empty);
        grid->updateGeometry();
        return;
    }
    model->setRowCount(static_cast<int>(shownRows->size()));
    for (int r = 0; r < static_cast<int>(shownRows->size()); ++r) {
        const LedgerClassYear& row = (*shownRows)[static_cast<std::size_t>(r)];
        const QString name = QString::fromStdString(row.item.name);
        const std::int64_t revenue = row.report.revenueCents();
        const std::int64_t expenses = row.report.expenseCents();
        const std::int64_t net = row.report.netIncome();
        const bool active = row.item.active;
        const QStringList cells = {name,
                                   QString::number(row.count),
                                   ledgerMoneyText(revenue, false),
                                   ledgerMoneyText(expenses, false),
                                   ledgerMoneyText(net, false),
                                   active ? QStringLiteral("Active") : QStringLiteral("Inactive"),
                                   QString()};
        for (int c = 0; c < cells.size(); ++c) model->setItem(r, c, new QStandardItem(cells[c]));
        const bool shown = chosen == row.item.id;
        QStandardItem* nameItem = model->item(r, classColumn);
        nameItem->setData(static_cast<qlonglong>(row.item.id), LedgerTable::idRole);
        nameItem->setToolTip(name);
        // The spoken text includes whether the card is shown, which is one reason a change of
        // selection has to refill the rows.
        nameItem->setData(name + QStringLiteral(", Profit & Loss, ") +
                              (shown ? QStringLiteral("Shown") : QStringLiteral("Hidden")),
                          Qt::AccessibleTextRole);
        // Only a loss is toned: a net of -1 cent is destructive, while 0 and above stay plain.
        model->item(r, netColumn)->setData(net < 0 ? destructiveTone : plain, toneRole);
        model->item(r, statusColumn)->setData(active ? successTone : plain, toneRole);

        auto* actions = new QWidget(grid);
        auto* actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(cellPadding, 0, cellPadding, 0);
        actionRow->setSpacing(4);
        // The action keeps its own copy of the class, because shownRows is replaced by each
        // recompute and a reference into it would dangle.
        auto* renaming = new PayablesRowAction(
            {QStringLiteral("pencil"), &Theme::accent, QStringLiteral("Rename"), std::nullopt, name, std::nullopt},
            [this, item = row.item] { rename(item); }, actions);
        renaming->setObjectName(QStringLiteral("classes.rename"));
        actionRow->addWidget(renaming);
        // Symbol, colour and label name the change on offer, not the present state. A click saves
        // the same id and name with the active flag reversed.
        auto* switching = new PayablesRowAction(
            {active ? QStringLiteral("xmark.circle") : QStringLiteral("arrow.uturn.backward.circle"),
             active ? &Theme::destructive : &Theme::accent,
             active ? QStringLiteral("Deactivate") : QStringLiteral("Reactivate"), std::nullopt, name, std::nullopt},
            [this, item = row.item] { save(item.id, QString::fromStdString(item.name), !item.active); }, actions);
        switching->setObjectName(QStringLiteral("classes.toggleActive"));
        actionRow->addWidget(switching);
        actionRow->addStretch(1);
        // The view takes ownership of the widget and keeps it over the cell, whose own text is
        // left empty.
        grid->setIndexWidget(model->index(r, actionsColumn), actions);
    }
    grid->updateGeometry();
}

// The card of the shown class, made anew from its row; none while no loaded row has that id.
void ClassesPage::placeCard() {
    // The member is cleared as the old card is retired, so the early returns below leave no
    // pointer to a card that is going away.
    retireWidget(std::exchange(profitLoss, nullptr));
    if (!chosen || !shownRows) return;
    const auto row = std::find_if(shownRows->begin(), shownRows->end(),
                                  [this](const LedgerClassYear& r) { return r.item.id == *chosen; });
    // The choice itself is kept, so the card comes back if a later load brings the class again.
    if (row == shownRows->end()) return;
    profitLoss = new LedgerProfitLossCard(
        row->report, QString::fromStdString(row->item.name) + QStringLiteral(", ") + QString::number(shownYear), open,
        content);
    cardHolder->addWidget(profitLoss);
}

// With 5 chosen, picking 5 closes its card and picking 7 moves the choice to 7. Before any rows
// exist the choice is just remembered, and display applies it.
void ClassesPage::toggleSelection(std::int64_t id) {
    if (chosen == id) {
        chosen.reset();
    } else {
        chosen = id;
    }
    if (!shownRows) return;
    fillRows();
    placeCard();
    // The choice already equals this id, so the call skips the redraw and goes straight to
    // scrolling.
    if (chosen) showProfitLoss(*chosen);
}

// Selects the class without toggling and brings its card into view.
void ClassesPage::showProfitLoss(std::int64_t id) {
    if (chosen != id) {
        chosen = id;
        if (!shownRows) return;
        fillRows();
        placeCard();
    }
    if (!profitLoss) return;
    // Waits for the event loop so that a newly added card can be laid out before its position is
    // used. With the card as the timer's context, the callback is dropped if the card is destroyed
    // first.
    QTimer::singleShot(0, profitLoss, [card = profitLoss] {
        for (QWidget* w = card->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(card, 0, 0);
                return;
            }
    });
}

void ClassesPage::contextMenu(const QPoint& at) {
    // rowAt gives -1 below the last row, which leads to an invalid index and an invalid id, so no
    // menu opens there.
    const QVariant id = model->index(grid->rowAt(at.y()), classColumn).data(LedgerTable::idRole);
    if (!id.isValid() || !shownRows) return;
    for (const LedgerClassYear& row : *shownRows) {
        if (row.item.id != id.toLongLong()) continue;
        auto* menu = new QMenu(this);
        // popup returns at once, so the menu has to outlive this call and delete itself on
        // closing. Its actions hold copies of the class for the same reason.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A single ampersand in a menu text marks a shortcut letter; the doubled one shows as "&".
        menu->addAction(QStringLiteral("Show Profit && Loss"), this,
                        [this, item = row.item] { showProfitLoss(item.id); });
        menu->addAction(QStringLiteral("Rename\u2026"), this, [this, item = row.item] { rename(item); });
        menu->addAction(row.item.active ? QStringLiteral("Deactivate") : QStringLiteral("Reactivate"), this,
                        [this, item = row.item] { save(item.id, QString::fromStdString(item.name), !item.active); });
        menu->popup(grid->viewport()->mapToGlobal(at));
        return;
    }
}

// Id 0 marks a class that isn't stored yet: rename picks its title by it and passes it on to save.
// A new class starts out active.
void ClassesPage::newClass() { rename(LedgerClass{0, "", true}); }

// Serves both naming and renaming. The sheet opens without blocking, so its callback holds a copy
// of the class; it trims the typed name and leaves the active flag unchanged.
void ClassesPage::rename(const LedgerClass& item) {
    auto* sheet = new NameSheet(
        item.id != 0 ? QStringLiteral("Rename Class") : QStringLiteral("New Class"), QStringLiteral("Save"),
        [this, item](const QString& name) { save(item.id, name.trimmed(), item.active); }, window());
    sheet->setObjectName(QStringLiteral("classes.nameSheet"));
    sheet->field()->setText(QString::fromStdString(item.name));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    emit namingOpened();
}

void ClassesPage::save(std::int64_t id, const QString& name, bool active) {
    AppTasks::shared().library(
        writes,
        [id, name = name.toStdString(), active](ImportStore& store) {
            // Saving and reading the list back in one task gives the page the stored result,
            // including the id of a new class.
            store.bookRecords().saveClass(id, name, active);
            return store.bookRecords().ledgerClasses();
        },
        [this](const Outcome<std::vector<LedgerClass>>& outcome) {
            if (!outcome.ok()) {
                // A failed save is shown as an alert over the page, so the table and its rows stay
                // in view, unlike a failed load.
                presentLedgerAlert(this, userMessage(outcome.error()));
            } else {
                classes = outcome.value();
                recompute();
            }
            // Emitted after success and failure alike, so it marks the end of the attempt and not
            // that the class was stored.
            emit saved();
        });
}

} // namespace qor

#include "moc_ClassesPage.cpp"
