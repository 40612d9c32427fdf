/*
 * Shows a report grid as two LedgerTable views over one item model: a fixed view of the row labels
 * and, beside it, a view of the amounts that scrolls sideways. setGrid() clears what was there and
 * builds either these views or a header with an empty state below it. showRows() stores each
 * cell's text and flags in the model, and ReportCellDelegate paints from them. Both views report
 * mouse moves to this widget, which keeps one hovered row for the two. Resizing fits the amounts
 * to whole columns, and the scroll bar handlers keep them aligned to columns.
 */
#include "accounting/ledgerreports/LedgerReportTable.h"

#include "appearance/AccessibleHidden.h"
#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "states/EmptyState.h"
#include "appcore/LedgerText.h"
#include "theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace qor {
namespace {

constexpr int rowHeight = 48;
constexpr int ruleHeight = 3;
constexpr int padding = 16;
// Written by showRows() and read by ReportCellDelegate: the amount in cents, whether the cell is
// in the total row, and whether it goes without a divider below.
constexpr int centsRole = Qt::UserRole + 20;
constexpr int totalRole = Qt::UserRole + 21;
constexpr int lastRole = Qt::UserRole + 22;

// The view and its viewport, which assistive technology would otherwise read as the view's table:
// each row's label cell already speaks the row's amounts.
void speakThroughLabels(QAbstractScrollArea* view) {
    hideFromAssistiveTechnology(view);
    hideFromAssistiveTechnology(view->viewport());
}

// Scales the colour's own alpha instead of replacing it: 0.60 on a colour that is already half
// transparent gives 0.30.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha * color.alphaF()));
    return color;
}

// The cells of both views: the shared hover fill, the divider under every row but the last, the
// double rule over the total row, labels on one line and amounts in equal-width digits, negative
// ones in red. Both views size their rows here, which keeps them in step.
class ReportCellDelegate : public QStyledItemDelegate {
public:
    explicit ReportCellDelegate(LedgerReportTable* table) : QStyledItemDelegate(table), table(table) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const QRect cell = option.rect;
        const bool total = index.data(totalRole).toBool();
        // The row comes from the table and not from the view's own hover state, so the label and
        // its amounts light up together.
        if (index.row() == table->hoveredRow()) p->fillRect(cell, withAlpha(Theme::muted(), 0.60));
        if (total) {
            // Two lines at offsets 0 and 2 with a clear pixel between them fill the 3 px of
            // ruleHeight; the text below is centred in what remains.
            p->fillRect(QRect(cell.left(), cell.top(), cell.width(), 1), Theme::border());
            p->fillRect(QRect(cell.left(), cell.top() + 2, cell.width(), 1), Theme::border());
        }
        if (!index.data(lastRole).toBool())
            p->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), Theme::border());
        const QRect inner = cell.adjusted(padding, total ? ruleHeight : 0, -padding, 0);
        QFont font = total ? appFont(14, QFont::DemiBold) : appBodyFont();
        const QString text = index.data(Qt::DisplayRole).toString();
        if (index.column() == 0) {
            p->setFont(font);
            p->setPen(Theme::foreground());
            // A label too long for the column ends in an ellipsis; its tooltip, set in showRows(),
            // holds the full text.
            p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(font).elidedText(text, Qt::ElideRight, inner.width()));
            p->restore();
            return;
        }
        // The sign is read from the stored cents, not from the formatted text. A cell without an
        // item reads as 0 and draws no text.
        p->setPen(index.data(centsRole).toLongLong() < 0 ? Theme::destructive() : Theme::foreground());
        p->setFont(font);
        drawAmountText(*p, inner, Qt::AlignRight | Qt::AlignVCenter, text);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // 48 for an ordinary row and 51 for the total row, whose extra 3 px hold the double rule.
        return {option.rect.width(), rowHeight + (index.data(totalRole).toBool() ? ruleHeight : 0)};
    }

private:
    LedgerReportTable* table;
};

// The table's rounded outline, laid over both views: the corners outside it take the page's
// background, so the views' square corners never show.
class ReportOutline : public QWidget {
public:
    explicit ReportOutline(QWidget* parent) : QWidget(parent) {
        // The outline covers both views, so without this it would take their clicks, hover and
        // scrolling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A child added to the box later lies above its earlier siblings, so the outline raises
        // itself again whenever one arrives, and takes the box's new size on a resize. Returning
        // false lets the box handle its events as usual.
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(outside.subtracted(inside), Theme::background());
        p.setPen(QPen(Theme::border(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// The table's box, on the page background of the appearance in use.
class ReportBox : public QWidget {
public:
    explicit ReportBox(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("report.table"));
        new ReportOutline(this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::background()); }
};

} // namespace

// Month keys become a short month name and the year, other keys stay as they are. "2025-03" reads
// "Mar 2025" in an English locale; "2025-13" has the right shape but no such month, so it comes
// back unchanged, as does "Total".
QString reportColumnTitle(const QString& key) {
    static const QRegularExpression monthKey(QStringLiteral("^\\d{4}-\\d{2}$"));
    if (!monthKey.match(key).hasMatch()) return key;
    const int month = key.right(2).toInt();
    if (month < 1 || month > 12) return key;
    return QLocale().monthName(month, QLocale::ShortFormat) + QLatin1Char(' ') + key.left(4);
}

LedgerReportTable::LedgerReportTable(QWidget* parent)
    : QWidget(parent), row(new QHBoxLayout(this)), cells(new QStandardItemModel(this)) {
    setObjectName(QStringLiteral("report.grid"));
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
}

std::vector<LedgerColumn> LedgerReportTable::amountColumns(const LedgerReportGrid& grid) {
    std::vector<LedgerColumn> columns;
    for (const std::string& key : grid.columns)
        columns.push_back({reportColumnTitle(QString::fromStdString(key)), amountWidth, std::nullopt, true, false});
    return columns;
}

QStringList LedgerReportTable::spokenAmounts(const std::vector<std::string>& columns,
                                             const std::vector<std::int64_t>& cents) {
    QStringList spoken;
    // Stops at the shorter of the two lists, so a row with fewer amounts than columns speaks just
    // the ones it has.
    for (std::size_t i = 0; i < std::min(columns.size(), cents.size()); ++i)
        spoken << reportColumnTitle(QString::fromStdString(columns[i])) + QLatin1Char(' ') +
                      ledgerMoneyText(cents[i], false);
    return spoken;
}

void LedgerReportTable::setGrid(const LedgerReportGrid& grid) {
    // Has to come first: the model is reused, and the new views must not start with the old rows
    // or leave the old box in the layout.
    clear();
    shown = grid;
    if (grid.rows.empty()) {
        showEmpty(grid);
        return;
    }
    showRows(grid);
}

// Retires the views while this class's members still exist; the base destructor deletes remaining
// children only after they are gone.
LedgerReportTable::~LedgerReportTable() { clear(); }

// The views are forgotten before they go, so the events of their going find no view.
void LedgerReportTable::clear() {
    labels = amounts = nullptr;
    empty = nullptr;
    hovered = -1;
    retireWidget(std::exchange(box, nullptr));
    // This drops the column count along with the items, so showEmpty() and showRows() both set it
    // again.
    cells->clear();
}

void LedgerReportTable::showEmpty(const LedgerReportGrid& grid) {
    box = new ReportBox(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* head =
        new LedgerTable({{QString::fromStdString(grid.heading), std::nullopt, std::nullopt, false, false}}, false, box);
    head->setObjectName(QStringLiteral("ledgerTable"));
    head->setBordered(false);
    cells->setColumnCount(1);
    head->setModel(cells);
    column->addWidget(head);
    empty =
        new EmptyState(QStringLiteral("tablecells"), QStringLiteral("Nothing in this report"),
                       QStringLiteral("No posted entries or transactions match these settings."), std::nullopt, box);
    empty->setObjectName(QStringLiteral("report.empty"));
    column->addWidget(empty);
    // amounts stays null here, which makes fitAmounts() leave the box alone, so it takes the full
    // width.
    labels = head;
    row->addWidget(box, 1);
}

void LedgerReportTable::showRows(const LedgerReportGrid& grid) {
    const int count = static_cast<int>(grid.rows.size());
    const int columns = static_cast<int>(grid.columns.size());
    const std::vector<std::int64_t> totals = grid.showsTotal ? grid.columnTotals() : std::vector<std::int64_t>{};
    cells->setColumnCount(1 + columns);
    cells->setRowCount(count + (grid.showsTotal ? 1 : 0));
    // Writes one row: the label in column 0 and the amounts from column 1 on. The label's
    // accessible text carries the amounts too, because the amounts view is hidden from assistive
    // technology. Values beyond the columns are ignored, and missing ones leave their cells empty.
    const auto fill = [&](int r, const QString& label, const std::vector<std::int64_t>& values, bool total, bool last) {
        auto* name = new QStandardItem(label);
        name->setToolTip(label);
        name->setData((QStringList{label} + spokenAmounts(grid.columns, values)).join(QStringLiteral(", ")),
                      Qt::AccessibleTextRole);
        name->setData(total, totalRole);
        name->setData(last, lastRole);
        cells->setItem(r, 0, name);
        for (int c = 0; c < columns && c < static_cast<int>(values.size()); ++c) {
            const std::int64_t cents = values[static_cast<std::size_t>(c)];
            auto* amount = new QStandardItem(ledgerMoneyText(cents, false));
            amount->setData(static_cast<qlonglong>(cents), centsRole);
            amount->setData(total, totalRole);
            amount->setData(last, lastRole);
            cells->setItem(r, 1 + c, amount);
        }
    };
    for (int r = 0; r < count; ++r) {
        const auto& line = grid.rows[static_cast<std::size_t>(r)];
        // The last ordinary row is marked last even when a total follows, since the total row's
        // double rule already parts the two.
        fill(r, QString::fromStdString(line.label), line.cents, false, r == count - 1);
    }
    if (grid.showsTotal) fill(count, QStringLiteral("Total"), totals, true, true);

    std::vector<LedgerColumn> all{{QString::fromStdString(grid.heading), labelWidth, std::nullopt, false, false}};
    for (const LedgerColumn& c : amountColumns(grid)) all.push_back(c);
    box = new ReportBox(this);
    auto* inner = new QHBoxLayout(box);
    // One pixel on each side for the outline; the 2 in fitAmounts() stands for the left and right
    // ones.
    inner->setContentsMargins(1, 1, 1, 1);
    inner->setSpacing(0);
    inner->setAlignment(Qt::AlignTop);
    // Both views get all the columns and the same model and then hide the ones the other shows, so
    // a row number means the same row in either.
    const auto view = [&](const QString& name) {
        auto* table = new LedgerTable(all, false, box);
        table->setObjectName(QStringLiteral("ledgerTable"));
        table->setAccessibleName(name);
        table->setBordered(false);
        table->setItemDelegate(new ReportCellDelegate(this));
        table->setModel(cells);
        // Mouse events of a scrolling view arrive at its viewport, so the filter goes there and
        // not on the view.
        table->viewport()->installEventFilter(this);
        return table;
    };
    labels = view(QString::fromStdString(grid.heading));
    for (int c = 1; c <= columns; ++c) labels->setColumnHidden(c, true);
    labels->setFixedWidth(labelWidth);
    amounts = view(QString());
    amounts->setColumnHidden(0, true);
    amounts->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    amounts->setMinimumWidth(0);
    amounts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The labels speak for their rows, amounts and all.
    speakThroughLabels(amounts);
    inner->addWidget(labels, 0, Qt::AlignTop);
    inner->addWidget(amounts, 1, Qt::AlignTop);
    row->addWidget(box, 1);
    fitAmounts();
    keepAtTrailingEnd();
}

// The amounts are as wide as the whole columns that fit beside the labels, at least one.
void LedgerReportTable::fitAmounts() {
    if (!amounts) return;
    const int all = cells->columnCount() - 1;
    // If labelWidth were 200 and amountWidth 100, a width of 560 would give (560 - 200 - 2) / 100
    // = 3 whole columns. The inner max() keeps the upper bound from falling below 1 when the grid
    // has no amount columns, as clamp() needs its bounds in order.
    const int fitting = std::clamp((width() - labelWidth - 2) / amountWidth, 1, std::max(all, 1));
    amounts->setMaximumWidth(fitting * amountWidth);
    box->setMaximumWidth(labelWidth + fitting * amountWidth + 2);
}

void LedgerReportTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitAmounts();
}

// The last periods and the "Total" column come first into view, and stay there while the width
// changes, until the person scrolls away from them.
void LedgerReportTable::keepAtTrailingEnd() {
    atTrailingEnd = true;
    QScrollBar* bar = amounts->horizontalScrollBar();
    // Whole columns only, at both edges (the amounts are as wide as whole columns): an amount cut
    // under the labels or at the trailing edge reads as another one, "-$1,200.00" as "$1,200.00".
    // A notch of the wheel moves one column.
    bar->setSingleStep(amountWidth / 3);
    connect(bar, &QScrollBar::valueChanged, amounts, [bar](int value) {
        // Rounds to the nearest column edge: with columns of 100, 149 goes to 100 and 150 to 200.
        // Setting the value calls this handler again, which then finds it aligned and stops. The
        // maximum is left as it is, so the end can always be reached.
        const int whole = (value + amountWidth / 2) / amountWidth * amountWidth;
        if (whole != value && value != bar->maximum()) bar->setValue(std::min(whole, bar->maximum()));
    });
    // A resize or a first layout changes the maximum; the bar follows it as long as the flag says
    // the end was in view.
    connect(bar, &QScrollBar::rangeChanged, amounts, [this, bar](int, int maximum) {
        if (atTrailingEnd) bar->setValue(maximum);
    });
    // Reads the bar and not the signal's argument, because the aligning handler connected earlier
    // may already have moved the bar on from that value.
    connect(bar, &QScrollBar::valueChanged, amounts,
            [this, bar](int) { atTrailingEnd = bar->value() == bar->maximum(); });
    bar->setValue(bar->maximum());
}

void LedgerReportTable::setHoveredRow(int r) {
    // Mouse moves within one row end here without a repaint; -1 stands for no row.
    if (r == hovered) return;
    hovered = r;
    if (labels) labels->viewport()->update();
    if (amounts) amounts->viewport()->update();
}

bool LedgerReportTable::eventFilter(QObject* watched, QEvent* event) {
    const bool onLabels = labels && watched == labels->viewport();
    const bool onAmounts = amounts && watched == amounts->viewport();
    if (!onLabels && !onAmounts) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        const LedgerTable* view = onLabels ? labels : amounts;
        // Only the height in the view matters, so either view finds the same row. rowAt() gives -1
        // below the last row, which clears the hover.
        setHoveredRow(view->rowAt(static_cast<int>(static_cast<QMouseEvent*>(event)->position().y())));
    } else if (event->type() == QEvent::Leave) {
        setHoveredRow(-1);
    }
    // The event is only watched, so the view still gets it.
    return false;
}

} // namespace qor

#include "moc_LedgerReportTable.cpp"
