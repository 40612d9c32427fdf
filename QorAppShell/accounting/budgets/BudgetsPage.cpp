/*
 * Shows one month's spending per category against an editable monthly budget and stores an amount
 * when its field is left or Enter is pressed. load() reads transactions, categories and budgets
 * into data, compute() turns them into lines for the chosen month, display() merges these with the
 * texts being typed, and fillRows() filters, sorts and puts them into the table. A save returns
 * through refreshStored(), which reads only categories and budgets again before computing. A month
 * step starts at compute(), while a filter or sort starts at fillRows(). drafts, invalid and
 * editing carry the typed state through each of these rebuilds.
 */
#include "accounting/budgets/BudgetsPage.h"

#include "appearance/RetireWidget.h"
#include "base/Money.h"

#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include <ledger/SharedLedgerRows.h>
#include "appcore/ComputeTask.h"
#include "states/EmptyState.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "accounting/ledgerkit/LedgerAmountLabel.h"
#include "accounting/budgets/LedgerBudgetBar.h"
#include "accounting/ledgerkit/LedgerChecklist.h"
#include "accounting/ledgerkit/LedgerEntryForm.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "appcore/LedgerText.h"
#include "states/LoadedView.h"
#include "controls/PageBody.h"
#include "controls/PageHeader.h"
#include "appearance/Symbols.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/UserMessage.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>
#include <books/LedgerReports.h>

#include <QCollator>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qor {
namespace {

// The values are positions: they have to follow the order of budgetColumns() and of the texts in
// setTotals().
enum Column { categoryColumn, budgetColumn, spentColumn, remainingColumn, progressColumn };

const std::vector<LedgerColumn>& budgetColumns() {
    // The titles are also keys: sorted() and sortKey() compare against them. A title changed only
    // here would sort by what remains, the case for every title they don't know.
    static const std::vector<LedgerColumn> columns = {
        {QStringLiteral("Category"), std::nullopt, std::nullopt, false, true},
        {QStringLiteral("Monthly Budget"), 160, std::nullopt, true, true},
        {QStringLiteral("Spent"), 160, std::nullopt, true, true},
        {QStringLiteral("Remaining"), 160, std::nullopt, true, true},
        {QStringLiteral("Progress"), 200, std::nullopt, false, true},
    };
    return columns;
}

constexpr int cellPadding = 16;
constexpr int rowPadding = 12;
constexpr int fieldHeight = 32;
constexpr int hintGap = 2;
// How a cell's text is coloured and weighted; read when drawn, so a change of appearance applies.
constexpr int toneRole = Qt::UserRole + 10;
// Set on the cells of the totals row only. Other cells have no value under this role, which reads
// as false.
constexpr int totalsRole = Qt::UserRole + 11;
enum Tone { plain, mutedTone, destructiveTone };

const QString invalidHint = QStringLiteral("Enter an amount like 250 or 99.50");

int hintHeight() { return QFontMetrics(appFont(12)).height(); }

// The heights the cells of a line's row ask for: the amount field with its hint, and the bar.
int fieldCellHeight(bool invalid) { return fieldHeight + 2 * rowPadding + (invalid ? hintGap + hintHeight() : 0); }
int progressCellHeight(const LedgerBudgetLine& line) { return LedgerBudgetBar::height(line) + 2 * rowPadding; }
// The least a row asks for. A line's row holds a field and so asks for at least 32 + 2 * 12 = 56;
// the totals row, without one, asks for these 48.
constexpr int plainRowHeight = 48;

// The text form of an amount for a field. It has to be one that ledgerCents() reads back, since a
// field left unchanged is committed like any other.
QString plainAmount(std::int64_t cents) {
    return QString::fromStdString(HomeCurrency::plainAmountText(cents, HomeCurrency::code()));
}

QDate startOfMonth(const QDate& day) { return QDate(day.year(), day.month(), 1); }

// The cells of the budgets table: texts in their tone, the bar or sparkline of the row's line, and
// the ledger's hover fill and separators.
class BudgetCellDelegate : public QStyledItemDelegate {
public:
    using Lines = std::function<const std::vector<LedgerBudgetLine>&()>;
    using Total = std::function<std::optional<BudgetsPage::Totals>()>;
    using Invalid = std::function<bool(std::int64_t)>;
    // The lines, totals and invalid fields are asked for through functions at each paint and not
    // kept, because the page replaces them on every fill. The table is the delegate's parent and
    // so deletes it; setItemDelegate() takes no ownership.
    BudgetCellDelegate(LedgerTable* table, Lines lines, Total total, Invalid invalid)
        : QStyledItemDelegate(table), table(table), lines(std::move(lines)), total(std::move(total)),
          invalid(std::move(invalid)) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const QRect cell = option.rect;
        const int row = index.row();
        const bool totals = index.data(totalsRole).toBool();
        const bool last = row == index.model()->rowCount() - 1;
        // The totals row gets no hover fill. The factor applies to the colour's own alpha, so a
        // fill that is already translucent becomes fainter still.
        if (!totals && row == table->hoveredRow()) {
            QColor fill = Theme::muted();
            fill.setAlphaF(0.6 * fill.alphaF());
            p->fillRect(cell, fill);
        }
        // The separator is the lowest pixel line of the cell, painted after the hover fill so that
        // the fill doesn't cover it. The last row goes without.
        if (!last) p->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), Theme::border());
        QRect inner = cell.adjusted(cellPadding, 0, -cellPadding, 0);
        // The bar replaces the text, so this branch returns early and has to undo the save()
        // itself.
        if (index.column() == progressColumn) {
            paintProgress(*p, inner, row, totals);
            p->restore();
            return;
        }
        // The total lines up with the text inside the amount fields above it.
        if (totals && index.column() == budgetColumn) inner.adjust(0, 0, -12, 0);
        // A line's budget cell has no text, as its field lies on top; in that column only the
        // totals row draws something here.
        const QString text = index.data(Qt::DisplayRole).toString();
        p->setFont(totals                             ? appFont(14, QFont::DemiBold)
                   : index.column() == categoryColumn ? appFont(14, QFont::Medium)
                                                      : appBodyFont());
        const int tone = index.data(toneRole).toInt();
        p->setPen(tone == destructiveTone ? Theme::destructive()
                  : tone == mutedTone     ? Theme::mutedForeground()
                                          : Theme::foreground());
        // Only a name is cut with an ellipsis. Amounts are drawn whole, and askForRoom() measures
        // their columns for that.
        if (index.column() == categoryColumn) {
            p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(p->font()).elidedText(text, Qt::ElideRight, inner.width()));
        } else {
            drawAmountText(*p, inner, Qt::AlignRight | Qt::AlignVCenter, text);
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        int height = plainRowHeight;
        const int row = index.row();
        const auto& shown = lines();
        // The model and the lines can differ for a moment: fillRows() replaces visible before it
        // rebuilds the rows. A row beyond the lines gets the plain height instead of an access out
        // of range.
        if (!index.data(totalsRole).toBool() && row < static_cast<int>(shown.size())) {
            const LedgerBudgetLine& line = shown[static_cast<std::size_t>(row)];
            if (index.column() == budgetColumn) height = fieldCellHeight(invalid(line.id()));
            if (index.column() == progressColumn) height = progressCellHeight(line);
        }
        return {option.rect.width(), std::max(plainRowHeight, height)};
    }

private:
    void paintProgress(QPainter& p, const QRect& inner, int row, bool totals) const {
        if (totals) {
            const std::optional<BudgetsPage::Totals> sums = total();
            if (!sums) return;
            // A divisor of at least 1 covers budgets that add up to 0. The clamp keeps the bar
            // inside its track: 300 spent of 200 would be 1.5 and is drawn full, with the colour
            // telling of the excess, and negative spending gives an empty bar.
            const double fraction = std::clamp(static_cast<double>(sums->spent) /
                                                   static_cast<double>(std::max<std::int64_t>(sums->budget, 1)),
                                               0.0, 1.0);
            // center() names a pixel, and the middle of that pixel lies half a unit further down.
            // Starting 3.5 above it therefore centres a bar of height 8.
            LedgerBar::paint(p, QRectF(inner.left(), inner.center().y() - 3.5, inner.width(), 8), fraction,
                             sums->spent > sums->budget ? Theme::destructive() : Theme::accent());
            return;
        }
        const auto& shown = lines();
        if (row >= static_cast<int>(shown.size())) return;
        LedgerBudgetBar::paint(p, inner, shown[static_cast<std::size_t>(row)]);
    }

    LedgerTable* table;
    Lines lines;
    Total total;
    Invalid invalid;
};

} // namespace

// Builds every widget first and starts the first read last, because the answers write to the view,
// the grid and the model. Saves and calculations run under the two helper objects writes and
// computing, which go away with the page as its children.
BudgetsPage::BudgetsPage(Open o, QWidget* parent)
    : QWidget(parent), open(std::move(o)), monthStart(startOfMonth(QDate::currentDate())), computing(new QObject(this)),
      writes(new QObject(this)) {
    setObjectName(QStringLiteral("accounting.section.budgets"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);
    auto* header = new PageHeader(
        QStringLiteral("Budgets"),
        QStringLiteral("A monthly amount for each spending category, against what your transactions show you spent"),
        body);
    auto* stepper = new QWidget(header);
    stepper->setObjectName(QStringLiteral("budgets.month"));
    stepper->setAccessibleName(QStringLiteral("Month"));
    auto* stepRow = new QHBoxLayout(stepper);
    stepRow->setContentsMargins(0, 0, 0, 0);
    stepRow->setSpacing(4);
    monthText = new QLabel(monthTitle(monthStart), stepper);
    monthText->setObjectName(QStringLiteral("budgets.monthTitle"));
    monthText->setFont(appFont(14, QFont::Medium));
    monthText->setMinimumWidth(128);
    stepRow->addWidget(monthText);
    // The sign of months picks the object name, and the same number goes to step() at each click.
    const auto stepButton = [&](const QString& symbol, const QString& name, int months) {
        auto* button = new QToolButton(stepper);
        button->setObjectName(months < 0 ? QStringLiteral("budgets.previousMonth")
                                         : QStringLiteral("budgets.nextMonth"));
        button->setIcon(symbolIcon(symbol));
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, months] { step(months); });
        stepRow->addWidget(button);
    };
    stepButton(QStringLiteral("chevron.left"), QStringLiteral("Previous Month"), -1);
    stepButton(QStringLiteral("chevron.right"), QStringLiteral("Next Month"), 1);
    header->actions()->addWidget(stepper);
    body->addSection(header);

    filters = new LedgerFilters({QStringLiteral("All"), QStringLiteral("Budgeted"), QStringLiteral("Over Budget")},
                                filter, body);
    filters->setObjectName(QStringLiteral("budgets.filter"));
    connect(filters, &LedgerFilters::chosen, this, &BudgetsPage::setFilter);
    body->addSection(filters);

    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the budgets"), 3, [this] { load(); }, std::nullopt, body);
    // Built here but not yet handed to the view. display() does that for the first lines, and
    // again when a failure message has taken its place.
    content = new QWidget(view);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    grid = new LedgerTable(budgetColumns(), false, content);
    grid->setObjectName(QStringLiteral("budgets.table"));
    // Starts without a sort, so the lines keep the order in which they were computed until a
    // header is chosen.
    grid->enableSort(std::nullopt);
    connect(grid, &LedgerTable::sortChanged, this, &BudgetsPage::setSort);
    // Opening a row means going to its amount field. When no field belongs to the id, field()
    // gives null and nothing happens.
    grid->setOpenAction([this](const QVariant& id) {
        if (QLineEdit* edit = field(id.toLongLong())) edit->setFocus(Qt::OtherFocusReason);
    });
    grid->setItemDelegate(new BudgetCellDelegate(
        grid, [this]() -> const std::vector<LedgerBudgetLine>& { return visible; }, [this] { return visibleTotals; },
        [this](std::int64_t id) { return invalid.contains(id); }));
    rows = new QStandardItemModel(0, static_cast<int>(budgetColumns().size()), this);
    grid->setModel(rows);
    column->addWidget(grid);
    column->addStretch(1);
    body->addSection(view);
    layout->addWidget(body);

    // Changes to the ledger made elsewhere reread everything, transactions included, unlike the
    // page's own saves.
    LibraryChanges::onChange(this, ledgerChanges, [this] { load(); });
    load();
}

BudgetsPage::~BudgetsPage() = default;

QString BudgetsPage::monthTitle(const QDate& start) { return QLocale().toString(start, QStringLiteral("MMMM yyyy")); }

// The month in the form 2026-03, as LedgerBudgetLine::lines() receives it.
std::string BudgetsPage::monthKey() const { return monthStart.toString(QStringLiteral("yyyy-MM")).toStdString(); }

// Any filter other than Budgeted and Over Budget keeps every line, and the order of the lines is
// left alone.
std::vector<LedgerBudgetLine> BudgetsPage::visibleLines(const std::vector<LedgerBudgetLine>& lines,
                                                        const QString& filter) {
    std::vector<LedgerBudgetLine> kept;
    for (const LedgerBudgetLine& line : lines) {
        if (filter == QStringLiteral("Budgeted") && !line.budget) continue;
        if (filter == QStringLiteral("Over Budget") && !line.overBudget()) continue;
        kept.push_back(line);
    }
    return kept;
}

// Titles other than Monthly Budget, Spent and Progress rank by what remains. A line without a
// budget counts as 0 there, so 40.00 spent ranks as -40.00 although its cell shows a dash.
std::int64_t BudgetsPage::sortKey(const LedgerBudgetLine& line, const QString& column) {
    if (column == QStringLiteral("Monthly Budget")) return line.budget.value_or(0);
    if (column == QStringLiteral("Spent")) return line.spent;
    if (column == QStringLiteral("Progress")) {
        // Lines without a positive budget rank as 0, which also keeps the division below from
        // dividing by zero.
        if (!line.budget || *line.budget <= 0) return 0;
        // Tenths of a percent; a product beyond 64 bits ranks as the largest.
        const std::int64_t largest =
            line.spent < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        // 150.00 spent of 200.00 gives 15000 * 1000 / 20000 = 750, or 75.0 percent. Multiplying
        // first keeps the tenths that an integer division would lose.
        return Money::orElse(largest, [&] { return Money::multiply(line.spent, 1000) / *line.budget; });
    }
    // The difference runs opposite to the spending, so the substitute does too: with negative
    // spending an overflow can only be upwards and ranks highest, otherwise it ranks lowest.
    const std::int64_t furthest =
        line.spent < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return Money::orElse(furthest, [&] { return Money::subtract(line.budget.value_or(0), line.spent); });
}

std::vector<LedgerBudgetLine> BudgetsPage::sorted(std::vector<LedgerBudgetLine> lines,
                                                  const std::optional<LedgerSort>& sort) {
    if (!sort) return lines;
    const bool ascending = sort->ascending;
    if (sort->title == QStringLiteral("Category")) {
        // Names compare by the rules of the locale and without regard to case, not by their
        // character codes.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Descending turns the comparison round instead of reversing the list, so lines with equal
        // names keep their given order in both directions.
        std::stable_sort(lines.begin(), lines.end(), [&](const LedgerBudgetLine& a, const LedgerBudgetLine& b) {
            const int order =
                collator.compare(QString::fromStdString(a.category.name), QString::fromStdString(b.category.name));
            return ascending ? order < 0 : order > 0;
        });
        return lines;
    }
    const QString title = sort->title;
    std::stable_sort(lines.begin(), lines.end(), [&](const LedgerBudgetLine& a, const LedgerBudgetLine& b) {
        const std::int64_t x = sortKey(a, title), y = sortKey(b, title);
        return ascending ? x < y : x > y;
    });
    return lines;
}

// No budgeted line gives no totals, and with them no totals row. A line without a budget is left
// out of both sums, so they cover the same categories: 150 spent of 200 beside 80 spent without a
// budget gives 200 and 150, not 230.
std::optional<BudgetsPage::Totals> BudgetsPage::totals(const std::vector<LedgerBudgetLine>& lines) {
    std::optional<Totals> sums;
    for (const LedgerBudgetLine& line : lines) {
        if (!line.budget) continue;
        if (!sums) sums = Totals{};
        sums->budget = Money::add(sums->budget, *line.budget);
        sums->spent = Money::add(sums->spent, line.spent);
    }
    return sums;
}

// loadFinished reports that the read was answered, failed or not. The rows of a successful read
// may still be on their way through compute(); linesShown tells when they are there.
void BudgetsPage::load() {
    AppTasks::shared().libraryRead(
        this,
        [](ImportStore& store) {
            BudgetsData loaded;
            loaded.transactions = sharedUncoveredTransactions(store);
            loaded.categories = store.categories().transactionCategories();
            loaded.budgets = store.categories().budgets();
            return loaded;
        },
        [this](const Outcome<BudgetsData>& outcome) {
            if (!outcome.ok()) {
                view->setFailed(userMessage(outcome.error()));
                emit loadFinished();
                return;
            }
            // Kept whole, so that a month step can compute from it without another read.
            data = outcome.value();
            compute();
            emit loadFinished();
        });
}

// The categories and budgets again, after a save; the rows stay as they were loaded. Asked for from
// the save's answer, as the read lane sees only what is committed.
void BudgetsPage::refreshStored() {
    AppTasks::shared().libraryRead(
        writes,
        [](ImportStore& store) {
            return std::pair(store.categories().transactionCategories(), store.categories().budgets());
        },
        [this](
            const Outcome<std::pair<std::vector<TransactionCategory>, std::map<std::int64_t, std::int64_t>>>& outcome) {
            if (!outcome.ok()) {
                view->setFailed(userMessage(outcome.error()));
            } else if (data) {
                // Only these two parts are replaced; the transactions loaded earlier serve again,
                // and compute() joins old and new into fresh lines.
                data->categories = outcome.value().first;
                data->budgets = outcome.value().second;
                compute();
            }
            // Sent after a failed read as well, and by commit() for a text it can't read, so it
            // tells that a commit is over and not that something was stored.
            emit committed();
        });
}

// Before the first load there is nothing to compute. A month step made by then still counts, since
// the load's own call asks for monthKey() only when it gets here.
void BudgetsPage::compute() {
    if (!data) return;
    // The task gets its own copies of the categories, budgets and month, so it doesn't reach into
    // the page while it runs. The transactions go along as the pointer they are held by, without
    // copying each row.
    computeTask(
        computing,
        [rows = data->transactions, categories = data->categories, budgets = data->budgets, month = monthKey()] {
            return LedgerBudgetLine::lines(categories, budgets, *rows, month);
        },
        [this](const Outcome<std::vector<LedgerBudgetLine>>& outcome) {
            if (!outcome.ok()) {
                view->setFailed(userMessage(outcome.error()));
                return;
            }
            display(outcome.value());
        });
}

void BudgetsPage::display(std::vector<LedgerBudgetLine> lines) {
    // What is being typed and what could not be read survive; every other field shows its budget.
    std::map<std::int64_t, QString> kept;
    // The field with the focus counts as being typed in. Someone halfway through 125 when new
    // lines arrive keeps the 12 already there.
    if (editing)
        if (auto typedText = drafts.find(*editing); typedText != drafts.end()) kept[*editing] = typedText->second;
    for (std::int64_t id : invalid)
        if (auto text = drafts.find(id); text != drafts.end()) kept[id] = text->second;
    // The order matters: start empty so that categories no longer listed drop out, fill in the
    // stored budgets, then lay the kept texts over them. All of it has to be done before
    // fillRows(), which fills the fields from drafts.
    drafts.clear();
    for (const LedgerBudgetLine& line : lines) drafts[line.id()] = line.budget ? plainAmount(*line.budget) : QString();
    for (const auto& [id, text] : kept) drafts[id] = text;
    shownLines = std::move(lines);
    fillRows();
    if (view->current() != content) view->setContent(content);
    emit linesShown();
}

// Gives no rows until the first lines have arrived. Filtering comes before sorting and works on a
// copy, so shownLines keeps every line for the next filter.
std::vector<LedgerBudgetLine> BudgetsPage::visibleRows() const {
    if (!shownLines) return {};
    return sorted(visibleLines(*shownLines, filter), sort);
}

// Null means that the category has no row at present, for instance because the filter hides it.
QLineEdit* BudgetsPage::field(std::int64_t category) const {
    const auto found = fields.find(category);
    return found == fields.end() ? nullptr : found->second.data();
}

// The cells of a row drawn from its line: the name, spent, remaining and the progress's spoken text.
void BudgetsPage::setFigures(int r, const LedgerBudgetLine& line) {
    const QString name = QString::fromStdString(line.category.name);
    auto* nameItem = new QStandardItem(name);
    // The name cell carries the category's id for the whole row, so the row can be told apart
    // wherever a sort puts it.
    nameItem->setData(static_cast<qlonglong>(line.id()), LedgerTable::idRole);
    nameItem->setToolTip(name);
    rows->setItem(r, categoryColumn, nameItem);
    // Stays an empty item for good, as the field above it shows the amount; unlike the other cells
    // it isn't replaced on a refresh.
    if (!rows->item(r, budgetColumn)) rows->setItem(r, budgetColumn, new QStandardItem());
    rows->setItem(r, spentColumn, new QStandardItem(ledgerMoneyText(line.spent, false)));
    auto* remaining = new QStandardItem();
    if (!line.budget) {
        remaining->setText(QStringLiteral("\u2014"));
        remaining->setData(mutedTone, toneRole);
    } else {
        // A difference too large for 64 bits shows a dash instead of a wrong number. The tone
        // doesn't depend on it, so an overspent line is still red.
        const auto left = Money::ifFits([&] { return Money::subtract(*line.budget, line.spent); });
        remaining->setText(left ? ledgerMoneyText(*left, false) : QStringLiteral("\u2014"));
        remaining->setData(line.overBudget() ? destructiveTone : plain, toneRole);
    }
    rows->setItem(r, remainingColumn, remaining);
    auto* progress = new QStandardItem();
    // The bar and the sparkline are only painted, so their meaning is put into words here for
    // screen readers. A line with neither a budget nor a sparkline gets no text.
    if (line.budget)
        progress->setData(LedgerBudgetBar::barLabel(line), Qt::AccessibleTextRole);
    else if (LedgerBudgetBar::shape(line) == LedgerBudgetBar::Shape::sparkline) {
        progress->setToolTip(LedgerBudgetBar::averageHelp(line));
        progress->setData(LedgerBudgetBar::averageHelp(line), Qt::AccessibleTextRole);
    }
    rows->setItem(r, progressColumn, progress);
}

// Needs visibleTotals to be set, and r to be the row after the last line.
void BudgetsPage::setTotals(int r) {
    const bool over = filter == QStringLiteral("Over Budget");
    const Totals sums = *visibleTotals;
    // One text per column, in the order of Column. The remaining amount is filled in below, and
    // the progress cell stays without text because the delegate paints its bar from the totals.
    const QStringList texts = {over ? QStringLiteral("Total over budget") : QStringLiteral("Total budgeted"),
                               ledgerMoneyText(sums.budget, false), ledgerMoneyText(sums.spent, false), QString(),
                               QString()};
    for (int c = 0; c < texts.size(); ++c) {
        auto* item = new QStandardItem(texts[c]);
        item->setData(true, totalsRole);
        rows->setItem(r, c, item);
    }
    const auto left = Money::ifFits([&] { return Money::subtract(sums.budget, sums.spent); });
    rows->item(r, remainingColumn)->setText(left ? ledgerMoneyText(*left, false) : QStringLiteral("\u2014"));
    rows->item(r, remainingColumn)->setData(sums.spent > sums.budget ? destructiveTone : plain, toneRole);
}

void BudgetsPage::fillRows() {
    std::vector<LedgerBudgetLine> next = visibleRows();
    const std::optional<Totals> nextTotals = totals(next);
    // The same rows in the same order, as after a month step: only their figures change, and the
    // fields keep their widgets.
    const bool sameRows =
        !next.empty() && next.size() == visible.size() && nextTotals.has_value() == visibleTotals.has_value() &&
        std::equal(next.begin(), next.end(), visible.begin(),
                   [](const LedgerBudgetLine& a, const LedgerBudgetLine& b) { return a.id() == b.id(); }) &&
        std::all_of(next.begin(), next.end(), [this](const LedgerBudgetLine& line) { return field(line.id()); });
    // Replaced only now, because the comparison above needs the old rows, and before either way of
    // filling, because both read the new ones.
    visible = std::move(next);
    visibleTotals = nextTotals;
    if (sameRows) return refreshFigures();
    // The field being typed in is deleted with its row. Its event filter comes off first, so
    // editing isn't reset and the unfinished text isn't stored. The text returns from drafts, the
    // focus and the cursor at the end.
    const std::optional<std::int64_t> focused = editing;
    int cursorAt = 0;
    if (focused)
        if (QLineEdit* edit = field(*focused)) cursorAt = edit->cursorPosition();
    // The fields go with their rows; their leaving is no commit.
    for (auto& [id, edit] : fields)
        if (edit) edit->removeEventFilter(this);
    fields.clear();
    rows->setRowCount(0);
    // The exchange clears the member in the same step, so empty doesn't go on pointing at a widget
    // that is being retired.
    retireWidget(std::exchange(empty, nullptr));
    if (visible.empty()) {
        const bool over = filter == QStringLiteral("Over Budget");
        const bool all = filter == QStringLiteral("All");
        empty = new EmptyState(QStringLiteral("chart.pie"),
                               over ? QStringLiteral("Nothing over budget") : QStringLiteral("No budgets yet"),
                               all ? QStringLiteral("Type a monthly amount beside a category to budget it.")
                                   : QStringLiteral("Choose All to see every category."),
                               std::nullopt, content);
        empty->setObjectName(QStringLiteral("budgets.empty"));
        // Position 1 is below the table and above the stretch, so the headers stay on top and the
        // message follows them.
        static_cast<QVBoxLayout*>(content->layout())->insertWidget(1, empty);
        grid->updateGeometry();
        return;
    }
    const int count = static_cast<int>(visible.size()) + (visibleTotals ? 1 : 0);
    rows->setRowCount(count);
    // The rows have to exist by now, since the cells are set by position and the totals go into
    // the last row. The fields come afterwards, laid over the finished budget cells.
    setAllFigures();
    for (int r = 0; r < static_cast<int>(visible.size()); ++r) {
        const LedgerBudgetLine& line = visible[static_cast<std::size_t>(r)];
        const QString name = QString::fromStdString(line.category.name);

        const std::int64_t id = line.id();
        auto* cell = new QWidget(grid);
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(cellPadding, rowPadding, cellPadding, rowPadding);
        stack->setSpacing(hintGap);
        auto* edit = new QLineEdit(drafts[id], cell);
        edit->setObjectName(QStringLiteral("budgets.field"));
        edit->setPlaceholderText(QStringLiteral("No budget"));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setFont(appBodyFont());
        edit->setFixedHeight(fieldHeight);
        fitAmountField(edit);
        edit->setAccessibleName(name + QStringLiteral(" monthly budget"));
        // eventFilter() recognises a field by this property and learns its category from it.
        edit->setProperty("budgetCategory", static_cast<qlonglong>(id));
        // textEdited comes only from typing, so a setText() during a refresh isn't taken for a
        // draft. The lambda keeps the category and not the row, which changes with each sort.
        connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) { typed(id, text); });
        // Enter leaves the focus where it is, so the text is committed once more when the field is
        // left.
        connect(edit, &QLineEdit::returnPressed, this, [this, id] { commit(id); });
        edit->installEventFilter(this);
        stack->addWidget(edit);
        auto* hint = new ToneLabel(invalidHint, appFont(12), &Theme::destructive, cell);
        hint->setObjectName(QStringLiteral("budgets.hint"));
        hint->setAlignment(Qt::AlignRight);
        hint->hide();
        stack->addWidget(hint);
        stack->addStretch(1);
        // The table takes ownership of the cell, and the field and its hint are deleted with it
        // when the rows are removed.
        grid->setIndexWidget(rows->index(r, budgetColumn), cell);
        fields[id] = edit;
        // Called once the cell is complete, because the hint is looked up beside the field. A
        // rebuilt field gets its error back here, and false avoids measuring the whole table for
        // each row.
        markField(id, false);
    }
    grid->resizeRowsToContents();
    grid->updateGeometry();
    if (focused)
        if (QLineEdit* edit = field(*focused)) {
            // Taking the focus sends FocusIn through the filter, which sets editing again. The
            // cursor is placed after that, as it would otherwise not be where the typing stopped.
            edit->setFocus(Qt::OtherFocusReason);
            edit->setCursorPosition(cursorAt);
        }
}

// Only for unchanged rows: fillRows() has checked that every line has a field, so the pointer
// below is used without a test.
void BudgetsPage::refreshFigures() {
    setAllFigures();
    for (int r = 0; r < static_cast<int>(visible.size()); ++r) {
        const LedgerBudgetLine& line = visible[static_cast<std::size_t>(r)];
        QLineEdit* edit = field(line.id());
        // The field with the focus keeps its text, as setText() would move the cursor under the
        // person typing. The others are set only where the text differs.
        if (!edit->hasFocus() && edit->text() != drafts[line.id()]) edit->setText(drafts[line.id()]);
        markField(line.id(), false);
        // Measuring every cell again costs more than the figures; the heights are known.
        const int height =
            std::max({plainRowHeight, fieldCellHeight(invalid.contains(line.id())), progressCellHeight(line)});
        if (grid->rowHeight(r) != height) grid->setRowHeight(r, height);
    }
    grid->updateGeometry();
    grid->viewport()->update();
}

// Every row's cells and the totals, told to the table as one change rather than one per cell: the
// view answers each change at length.
void BudgetsPage::setAllFigures() {
    {
        // The blocker must be gone before dataChanged is emitted, or it would silence that signal
        // too; hence the inner block. The index of the last row also needs at least one row, and
        // both callers come here only with visible lines.
        const QSignalBlocker quiet(rows);
        for (int r = 0; r < static_cast<int>(visible.size()); ++r) setFigures(r, visible[static_cast<std::size_t>(r)]);
        if (visibleTotals) setTotals(static_cast<int>(visible.size()));
    }
    emit rows->dataChanged(rows->index(0, 0), rows->index(rows->rowCount() - 1, rows->columnCount() - 1));
    askForRoom();
}

// The category asks for its widest name; the spent and remaining columns give it their room beyond
// their widest amounts before a name is cut.
void BudgetsPage::askForRoom() {
    int name = 0, spent = 0, remaining = 0;
    for (int r = 0; r < rows->rowCount(); ++r) {
        const bool totals = rows->index(r, categoryColumn).data(totalsRole).toBool();
        // These must be the fonts the delegate paints with, semibold for the totals row. Measured
        // in a lighter one, a wide total would ask for too little room.
        const QFont amounts = totals ? appFont(14, QFont::DemiBold) : appBodyFont();
        name = std::max(name, QFontMetrics(totals ? appFont(14, QFont::DemiBold) : appFont(14, QFont::Medium))
                                  .horizontalAdvance(rows->index(r, categoryColumn).data().toString()));
        spent = std::max(spent, tabularWidth(amounts, rows->index(r, spentColumn).data().toString()));
        remaining = std::max(remaining, tabularWidth(amounts, rows->index(r, remainingColumn).data().toString()));
    }
    // The padding on both sides plus 2 spare pixels: 2 * 16 + 2 = 34.
    constexpr int padding = 2 * cellPadding + 2;
    grid->setFlexibleWant(categoryColumn, name + padding);
    grid->setContentWidth(spentColumn, spent + padding);
    grid->setContentWidth(remainingColumn, remaining + padding);
}

// The draft is stored on every keystroke, ahead of any check, so a rebuild at that moment finds
// the latest text. With 12a marked as wrong, deleting the a clears the mark at once, while typing
// 12a into a good field marks nothing until it is committed.
void BudgetsPage::typed(std::int64_t category, const QString& text) {
    drafts[category] = text;
    // An error clears as soon as the text reads; a new one waits for the commit.
    if (!invalid.contains(category) || !ledgerCents(text)) return;
    invalid.erase(category);
    markField(category);
}

// Brings the border, the hint and the spoken description in line with invalid. Callers that set
// the row heights themselves pass false for relayout.
void BudgetsPage::markField(std::int64_t category, bool relayout) {
    QLineEdit* edit = field(category);
    if (!edit) return;
    const bool wrong = invalid.contains(category);
    // Style sheets are costly to set again; a field keeps its look while its state stays.
    const QVariant shown = edit->property("markedInvalid");
    // A new field has no such property yet, so its first call gets past this test whatever its
    // state is.
    if (shown.isValid() && shown.toBool() == wrong) return;
    edit->setProperty("markedInvalid", wrong);
    edit->setAccessibleDescription(wrong ? QStringLiteral("not an amount") : QString());
    // Handing over a function instead of a finished sheet lets the border colour be asked for
    // again when the appearance changes.
    keepThemedSheet(edit, [wrong] {
        return wrong ? QStringLiteral("QLineEdit { border: 1px solid %1; }").arg(Theme::destructive().name())
                     : QString();
    });
    // The hint is searched for in the field's parent, so both have to stay in the same cell.
    // Showing it makes the row taller, which is why the rows are measured again below.
    if (auto* hint = edit->parentWidget()->findChild<QLabel*>(QStringLiteral("budgets.hint"))) hint->setVisible(wrong);
    if (!relayout) return;
    grid->resizeRowsToContents();
    grid->updateGeometry();
}

// Works from the draft and not from the widget, so it also holds for a category whose field has
// just been rebuilt. An empty text reads as 0 and goes to the store as an amount of 0.
void BudgetsPage::commit(std::int64_t category) {
    const auto draft = drafts.find(category);
    const QString text = draft == drafts.end() ? QString() : draft->second;
    const std::optional<std::int64_t> cents = ledgerCents(text);
    if (!cents) {
        // Nothing is stored here. Being listed in invalid is also what makes display() keep the
        // unreadable text instead of putting the stored budget back.
        invalid.insert(category);
        markField(category);
        emit committed();
        return;
    }
    if (invalid.erase(category) > 0) markField(category);
    AppTasks::shared().library(
        writes, [cents = *cents, category](ImportStore& store) { store.categories().setBudget(cents, category); },
        [this](const Outcome<Done>& outcome) {
            if (!outcome.ok()) presentLedgerAlert(this, userMessage(outcome.error()));
            // Runs after a failed save too: the fresh lines then put the stored budget back into a
            // field that is no longer being edited.
            refreshStored();
        });
}

// editing is set only while a field is being edited, so without one this does nothing.
void BudgetsPage::commitFocused() {
    if (editing) commit(*editing);
}

void BudgetsPage::step(int months) {
    // A click on a tool button doesn't take the focus by default, so the field would not be left
    // and its text not committed by the step alone.
    commitFocused();
    // monthStart is the first of a month, a day every month has, so stepping forth and back
    // returns to the same date. A step beyond the range of QDate is ignored and the month stays.
    const QDate moved = monthStart.addMonths(months);
    if (!moved.isValid()) return;
    monthStart = moved;
    monthText->setText(monthTitle(monthStart));
    // Doesn't wait for the save begun above. The step is shown with the budgets already loaded,
    // and refreshStored() computes again for the new month once the save is answered.
    compute();
}

void BudgetsPage::setFilter(const QString& chosen) {
    if (chosen == filter) return;
    filter = chosen;
    // Keeps the filter bar in step when the choice comes from a call and not from a click on the
    // bar.
    filters->setSelection(chosen);
    // Before the first lines there is nothing to fill; the choice is kept and takes effect in the
    // first display().
    if (shownLines) fillRows();
}

// No value restores the computed order, since the lines are sorted from shownLines each time and
// not from the rows on show.
void BudgetsPage::setSort(const std::optional<LedgerSort>& chosen) {
    sort = chosen;
    if (shownLines) fillRows();
}

// Leaving the page counts as leaving the field, so a typed amount is committed even when the page
// is hidden before the field loses the focus.
void BudgetsPage::hideEvent(QHideEvent* event) {
    commitFocused();
    QWidget::hideEvent(event);
}

bool BudgetsPage::eventFilter(QObject* watched, QEvent* event) {
    // Objects without the property aren't amount fields and go to the base class untouched.
    const QVariant id = watched->property("budgetCategory");
    if (!id.isValid()) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) editing = id.toLongLong();
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A menu or another window taking the focus for a moment leaves the field as it is.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
        // Reset before the commit, so that the lines computed after the save show the stored
        // amount in its plain form instead of the text as typed. The comparison spares another
        // field that has taken over by then.
        if (editing == id.toLongLong()) editing.reset();
        commit(id.toLongLong());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qor

#include "moc_BudgetsPage.cpp"
