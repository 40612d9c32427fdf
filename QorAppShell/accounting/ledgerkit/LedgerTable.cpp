/*
 * Sorts ledger rows and shows them in a table with its own heads, cell painting and row cursor. A
 * change of rows runs through rowsChanged, which finds the cursor row again, sets the column
 * widths and then measures the rows, because wrapped text takes its height from its column. While
 * loading, a placeholder model stands in for the page's model. A table that does not pin its
 * header grows to its full height inside a scrolling page and gets a second, floating set of
 * heads, which has to be given the same sort, mark and widths as the first.
 */
#include "accounting/ledgerkit/LedgerTable.h"

#include "appearance/AppStyle.h"
#include "appcore/LedgerText.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QCollator>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
#include <cmath>
#include <numeric>

namespace qor {
namespace {

constexpr int bodyRowHeight = 48;
constexpr int headHeight = 48;
constexpr int padding = 16;
// What a column without a width of its own counts for when the table's minimum width is summed.
constexpr int flexibleShare = 168;
constexpr int skeletonRowCount = 5;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha * color.alphaF()));
    return color;
}

QFont headFont() { return appFont(12, QFont::Medium); }

} // namespace

// A click on the sorted title flips its direction, and a click on another title starts ascending.
// There is no third click back to unsorted.
LedgerSort LedgerSort::clicked(const std::optional<LedgerSort>& current, const QString& title) {
    if (current && current->title == title) return {title, !current->ascending};
    return {title, true};
}

namespace {

// A collator promises only the sign of its result, while sorted tests for exactly -1 or 1, so the
// text comparisons are brought to those values here.
int sign(std::int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

const QCollator& textOrder() {
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Puts money out below money in: a row of 500 cents that is not a credit counts as -500 and so
// sorts before a credit of 200.
std::int64_t signedAmount(const LedgerTransaction& row) { return row.isCredit() ? row.cents : -row.cents; }

} // namespace

// Gives -1, 0 or 1 for ascending order. Dates are compared as text, and a row without one counts
// as the empty string, ahead of the dated rows. A title other than the three named here falls
// through to the amount.
int LedgerSort::compare(const LedgerTransaction& a, const LedgerTransaction& b, const QString& title) {
    if (title == QStringLiteral("Date")) {
        const std::string& da = a.date ? *a.date : std::string();
        const std::string& db = b.date ? *b.date : std::string();
        return da < db ? -1 : da > db ? 1 : 0;
    }
    if (title == QStringLiteral("Description"))
        return sign(textOrder().compare(QString::fromStdString(a.merchant), QString::fromStdString(b.merchant)));
    if (title == QStringLiteral("Account"))
        return sign(textOrder().compare(QString::fromStdString(a.account), QString::fromStdString(b.account)));
    const std::int64_t x = signedAmount(a), y = signedAmount(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<LedgerTransaction> LedgerSort::sorted(std::vector<LedgerTransaction> rows,
                                                  const std::optional<LedgerSort>& sort) {
    if (!sort) return rows;
    // The comparator asks for -1 when ascending and 1 when descending. Equal rows give 0, which
    // matches neither, so the stable sort leaves ties in their incoming order both ways; reversing
    // an ascending result would turn them round.
    const int direction = sort->ascending ? -1 : 1;
    std::stable_sort(rows.begin(), rows.end(), [&](const LedgerTransaction& a, const LedgerTransaction& b) {
        return compare(a, b, sort->title) == direction;
    });
    return rows;
}

// Heads.

LedgerHeads::LedgerHeads(const std::vector<LedgerColumn>& columns, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), shown(columns) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setFixedHeight(headHeight);
    setFont(headFont());
    setMouseTracking(true);
    // The base emits sectionClicked only while sections are clickable, which setSortable switches
    // for the whole header; the columns that cannot be sorted are held back here.
    connect(this, &QHeaderView::sectionClicked, this, [this](int column) {
        if (isSortable(column)) emit headClicked(column);
    });
}

// The heads are placed by their table, which reads only the height: measuring each title for the
// base's width would run again at every style, font and section change.
QSize LedgerHeads::sizeHint() const { return {length(), headHeight}; }

void LedgerHeads::setSortable(bool on) {
    sorting = on;
    setSectionsClickable(on);
    viewport()->update();
}

void LedgerHeads::setMark(int column, bool ascending) {
    markColumn = column;
    markAscending = ascending;
    viewport()->update();
}

void LedgerHeads::setTitlesKeptInView(bool kept) {
    if (kept == keptInView) return;
    keptInView = kept;
    viewport()->update();
}

// Clicks, tooltips and the chevron all ask here. It accepts any index, including the -1 that
// logicalIndexAt gives beyond the last section, so a caller may use the index on shown after a
// true answer.
bool LedgerHeads::isSortable(int column) const {
    if (!sorting || column < 0 || column >= static_cast<int>(shown.size())) return false;
    const LedgerColumn& c = shown[static_cast<std::size_t>(column)];
    return c.sortable && !c.title.isEmpty();
}

void LedgerHeads::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (logicalIndex < 0 || logicalIndex >= static_cast<int>(shown.size())) return;
    const LedgerColumn& column = shown[logicalIndex];
    painter->save();
    if (fill) painter->fillRect(rect, Theme::background());
    painter->setFont(headFont());
    painter->setPen(withAlpha(Theme::foreground(), 0.75));
    QRect inner = rect.adjusted(padding, 0, -padding, 0);
    // A head partly scrolled out of sight keeps its title within the visible part, half a padding
    // (8 px) from either edge of the viewport. Once nothing of it is left, the early return still
    // restores the painter to match the save above.
    if (keptInView) {
        inner = inner.intersected(QRect(padding / 2, inner.top(), viewport()->width() - padding, inner.height()));
        if (inner.width() <= 0) return painter->restore();
    }
    const bool sorted = isSortable(logicalIndex) && markColumn == logicalIndex;
    const QString chevron = sorted ? (markAscending ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE")) : QString();
    const int titleWidth = tabularWidth(painter->font(), column.title);
    QFont markFont = painter->font();
    markFont.setPointSizeF(9);
    markFont.setWeight(QFont::DemiBold);
    const int markWidth = sorted ? QFontMetrics(markFont).horizontalAdvance(chevron) + 4 : 0;
    const int total = std::min(inner.width(), titleWidth + markWidth);
    // The chevron stands on the side away from the column's aligned edge.
    const int left = column.trailing ? inner.right() + 1 - total : inner.left();
    // Take a trailing column 100 px wide inside its padding, a 60 px title and a 12 px mark: the
    // pair starts 28 px in, with the chevron first and the title ending on the aligned edge. With
    // markAfter the title starts there and the chevron follows it.
    const bool before = column.trailing && !markAfter;
    const QRect titleRect(before ? left + markWidth : left, inner.top(), total - markWidth, inner.height());
    // The title is measured as it is drawn, a character at a time; shaped text measures wider, so
    // it is only cut when that width doesn't fit.
    const QString title =
        titleWidth + markWidth <= inner.width()
            ? column.title
            : QFontMetrics(painter->font()).elidedText(column.title, Qt::ElideRight, titleRect.width());
    drawTabularText(*painter, titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (sorted) {
        painter->setFont(markFont);
        // markWidth includes a 4 px gap, which is taken off the chevron's box again. As right() is
        // the title's last pixel, adding 5 leaves exactly those 4 px between them.
        const QRect markRect(before ? left : titleRect.right() + 5, inner.top(), markWidth - 4, inner.height());
        painter->drawText(markRect, Qt::AlignCenter, chevron);
    }
    painter->restore();
}

void LedgerHeads::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    // Drawn after the base so that the line lies over the sections' fill, and across the whole
    // viewport, so it also runs on past the last column.
    QPainter p(viewport());
    p.fillRect(QRect(0, height() - 2, viewport()->width(), 2), Theme::border());
}

bool LedgerHeads::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QHeaderView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const int column = logicalIndexAt(help->pos());
    if (isSortable(column))
        QToolTip::showText(help->globalPos(), tr("Sort by %1").arg(shown[column].title), viewport());
    else
        QToolTip::hideText();
    // Tooltip events end here whether or not a text was shown, so the base does not go on to look
    // for a tooltip of its own.
    return true;
}

// Cells.

class LedgerCellDelegate : public QStyledItemDelegate {
public:
    explicit LedgerCellDelegate(LedgerTable* table) : QStyledItemDelegate(table), table(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const QRect cell = option.rect;
        const int row = index.row();
        // The last row has no rule beneath it. Skeleton rows keep theirs, the last one too.
        const bool last = row == index.model()->rowCount() - 1 && !table->loading();
        // The cursor is tested first, so a row that is both cursor and hovered gets the accent
        // wash alone.
        if (!table->loading() && row == table->cursorRow())
            painter->fillRect(cell, withAlpha(Theme::accent(), 0.10));
        else if (!table->loading() && row == table->hoveredRow())
            painter->fillRect(cell, withAlpha(Theme::muted(), 0.60));
        if (!last) painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), Theme::border());
        // A model may have more columns than were described; the extra cells are drawn with a
        // default column instead of reading past the end.
        const LedgerColumn column = index.column() < static_cast<int>(table->columns().size())
                                        ? table->columns()[static_cast<std::size_t>(index.column())]
                                        : LedgerColumn{};
        const QRect inner = cell.adjusted(padding, 0, -padding, 0);
        if (table->loading()) {
            QPainterPath block;
            // A 48 px cell starting at 0 has its centre() at 23, so the 24 px block runs from 11.5
            // to 35.5, midway in the 47 px above the rule.
            block.addRoundedRect(QRectF(inner.left(), cell.center().y() - 11.5, inner.width(), 24), 6, 6);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(block, Theme::muted());
            painter->restore();
            return;
        }
        painter->setPen(Theme::foreground());
        painter->setFont(appBodyFont());
        drawText(*painter, inner, index.data(Qt::DisplayRole).toString(), column.trailing, table->hasOneLineRows());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Must take off the same padding as paint does, or the text would be measured at one width
        // and wrapped at another. The floor of 1 covers columns narrower than their padding.
        const int width = std::max(1, table->columnWidth(index.column()) - 2 * padding);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFontMetrics metrics(appBodyFont());
        // A text on one line takes the plain row: wrapping it out would find the same.
        if (metrics.lineSpacing() + 24 <= bodyRowHeight && !text.contains(QLatin1Char('\n')) &&
            metrics.horizontalAdvance(text) <= width)
            return {option.rect.width(), bodyRowHeight};
        // The 10000 is just a height too large to limit the wrapping. Three lines of 20 px need 60
        // + 24 = 84 px, while a text that needs less than 48 still gets the plain row.
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
        return {option.rect.width(), std::max(bodyRowHeight, needed.height() + 24)};
    }

private:
    // Amounts shrink to 80 % and then elide on their one line; other texts wrap, or elide where rows
    // keep to one line. Digits take equal widths wherever the text is one line.
    static void drawText(QPainter& painter, const QRect& rect, const QString& text, bool trailing, bool oneLine) {
        const Qt::Alignment side = trailing ? Qt::AlignRight : Qt::AlignLeft;
        if (trailing) {
            drawAmountText(painter, rect, side | Qt::AlignVCenter, text);
            return;
        }
        // Tested with the tabular width because that is how a fitting line is drawn; the shaped
        // width can differ and would choose the wrong branch near the limit.
        if (tabularWidth(painter.font(), text) <= rect.width()) {
            drawTabularText(painter, rect, side | Qt::AlignVCenter, text);
            return;
        }
        if (oneLine) {
            painter.drawText(rect, static_cast<int>(side | Qt::AlignVCenter),
                             QFontMetrics(painter.font()).elidedText(text, Qt::ElideRight, rect.width()));
            return;
        }
        painter.drawText(rect, static_cast<int>(side | Qt::AlignVCenter) | Qt::TextWordWrap, text);
    }

    LedgerTable* table;
};

// The table.

LedgerTable::LedgerTable(std::vector<LedgerColumn> columns, bool pinsHeader, QWidget* parent)
    : QTableView(parent), cols(std::move(columns)), head(new LedgerHeads(cols, this)),
      placeholder(new QStandardItemModel(skeletonRowCount, static_cast<int>(cols.size()), this)), pins(pinsHeader) {
    setObjectName(QStringLiteral("ledgerTable"));
    setHorizontalHeader(head);
    head->setFilled(!pinsHeader);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(bodyRowHeight);
    verticalHeader()->setMinimumSectionSize(bodyRowHeight);
    setItemDelegate(new LedgerCellDelegate(this));
    setShowGrid(false);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    const auto minimum = minimumWidth(cols);
    // There is no minimum when every column has a fixed width, and such a table never shows a
    // sideways scroll bar.
    setHorizontalScrollBarPolicy(minimum ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Without a pinned header the page does the vertical scrolling: the table has no bar of its
    // own, and the fixed size policy makes the layout follow sizeHint.
    if (!pins) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, pins ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    styleFrame();
    connect(head, &LedgerHeads::headClicked, this, &LedgerTable::headClicked);
    // Goes straight to the base, since LedgerTable::setModel would record the placeholder as the
    // page's model.
    QTableView::setModel(placeholder);
}

// Matched by class: pages give their tables names of their own, and a name-matched sheet would
// then leave the table to the base style's faint frame. The colours are the palette's roles for the
// theme's background and border, so the sheet stays as it is when the appearance changes: the
// window's restyle repaints the table once, and nothing here restyles it and its heads again.
void LedgerTable::styleFrame() {
    // A style sheet writes the :: of qor::LedgerTable as two hyphens, so renaming the class or its
    // namespace has to be repeated here or the rule silently stops matching.
    setStyleSheet(framed
                      ? QStringLiteral("qor--LedgerTable { background: palette(base); border: 1px solid palette(mid); "
                                       "border-radius: 8px; outline: none; }")
                      : QStringLiteral("qor--LedgerTable { background: palette(base); border: none; "
                                       "border-radius: 0px; outline: none; }"));
}

void LedgerTable::setBordered(bool bordered) {
    framed = bordered;
    styleFrame();
}

// Columns without a width count 168 each: 120, none and 100 give 388. When every width is given,
// and so for an empty list too, there is no minimum.
std::optional<int> LedgerTable::minimumWidth(const std::vector<std::optional<int>>& widths) {
    if (std::all_of(widths.begin(), widths.end(), [](const auto& w) { return w.has_value(); })) return std::nullopt;
    int total = 0;
    for (const auto& w : widths) total += w.value_or(flexibleShare);
    return total;
}

std::optional<int> LedgerTable::minimumWidth(const std::vector<LedgerColumn>& columns) {
    std::vector<std::optional<int>> widths;
    for (const LedgerColumn& c : columns) widths.push_back(c.width);
    return minimumWidth(widths);
}

void LedgerTable::setModel(QAbstractItemModel* model) {
    pageModel = model;
    // During loading the model is only remembered; setLoading(false) puts it into the view.
    if (!skeleton) QTableView::setModel(model ? model : placeholder);
    if (model) {
        // Unique connections let a page set the same model again without rowsChanged running twice
        // for one change.
        connect(model, &QAbstractItemModel::modelReset, this, &LedgerTable::rowsChanged, Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::layoutChanged, this, &LedgerTable::rowsChanged, Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::rowsInserted, this, &LedgerTable::rowsChanged, Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &LedgerTable::rowsChanged, Qt::UniqueConnection);
        // A changed text may wrap anew at the next resize.
        connect(model, &QAbstractItemModel::dataChanged, this, &LedgerTable::textsChanged, Qt::UniqueConnection);
    }
    rowsChanged();
}

void LedgerTable::setLoading(bool on) {
    if (skeleton == on) return;
    skeleton = on;
    QTableView::setModel(on || !pageModel ? placeholder : pageModel);
    rowsChanged();
}

// Marks the initial sort without emitting sortChanged and without touching the model, so the
// caller has to supply rows already in that order.
void LedgerTable::enableSort(std::optional<LedgerSort> initial) {
    sortValue = std::move(initial);
    head->setSortable(true);
    if (floating) floating->setSortable(true);
    markSort();
}

// A sort whose title names no column marks no head.
void LedgerTable::markSort() {
    int column = -1;
    for (std::size_t i = 0; sortValue && i < cols.size() && column < 0; ++i)
        if (cols[i].title == sortValue->title) column = static_cast<int>(i);
    markHeads(column, sortValue ? sortValue->ascending : true);
}

void LedgerTable::markHeads(int column, bool ascending) {
    head->setMark(column, ascending);
    if (floating) floating->setMark(column, ascending);
}

// Both sets of heads end here. They emit only for sortable columns, so the index needs no check.
// The value and the marks change before the signal, so a listener that replaces the rows finds the
// new sort in place.
void LedgerTable::headClicked(int column) {
    sortValue = LedgerSort::clicked(sortValue, cols[static_cast<std::size_t>(column)].title);
    markSort();
    emit sortChanged(sortValue);
}

// Rows wrap their text, so their heights follow it while there are few enough to measure.
void LedgerTable::rowsChanged() {
    // Row numbers may have shifted, so the cursor is looked up again by its identifier and the
    // hover is dropped until the mouse next moves. The columns come before the measuring, which
    // wraps at their widths.
    cursorAt = findCursorRow();
    hovered = -1;
    layOutColumns();
    const int rows = model() ? model()->rowCount() : 0;
    // Forgetting the widths forces a new measurement; with the columns unchanged, measureRows
    // would otherwise return at once and leave the new rows unmeasured.
    measuredWidths.clear();
    if (skeleton)
        for (int r = 0; r < rows; ++r) setRowHeight(r, bodyRowHeight);
    else
        measureRows();
    updateGeometry();
    viewport()->update();
}

// Two columns that ask 300 each in a room of 350 get 254 and 96. With 500, a column asking 300
// gets it and one that did not ask gets the other 200. The even division rounds down, so 500 among
// three gives 166 each and leaves 2 px unused.
std::vector<int> LedgerTable::flexibleWidths(int room, const std::vector<std::optional<int>>& wants) {
    // Each column that asks takes what it asks, in column order, as long as every later one keeps
    // this much; what is left goes evenly to those that did not ask, or to all when all did.
    constexpr int kept = 96;
    // The fixed columns may already take more than the target width, which would make the room
    // negative.
    room = std::max(0, room);
    std::vector<int> widths(wants.size(), 0);
    std::size_t unasked = 0;
    for (std::size_t i = 0; i < wants.size(); ++i) {
        if (!wants[i]) {
            ++unasked;
            continue;
        }
        const int later = static_cast<int>(wants.size() - i - 1);
        widths[i] = std::clamp(room - later * kept, 0, *wants[i]);
        room -= widths[i];
    }
    const int shares = static_cast<int>(unasked ? unasked : wants.size());
    for (std::size_t i = 0; i < wants.size() && shares > 0; ++i)
        if (!unasked || !wants[i]) widths[i] += room / shares;
    return widths;
}

// A list gets its full length here at its first figure, which is why the layout code checks sizes
// before reading one. An empty figure withdraws an earlier one, and an unchanged figure costs no
// new layout.
void LedgerTable::setColumnFigure(std::vector<std::optional<int>>& figures, int column, std::optional<int> width) {
    if (column < 0 || column >= static_cast<int>(cols.size())) return;
    figures.resize(cols.size());
    if (figures[static_cast<std::size_t>(column)] == width) return;
    figures[static_cast<std::size_t>(column)] = width;
    layOutColumns();
}

// Counts for columns without a width of their own; layOutColumns does not read it for the others.
void LedgerTable::setFlexibleWant(int column, std::optional<int> width) { setColumnFigure(wants, column, width); }

// Takes effect only while the viewport is narrower than the table's minimum width, where columns
// shrink towards these figures before the table scrolls sideways.
void LedgerTable::setNarrowest(int column, std::optional<int> width) { setColumnFigure(narrowest, column, width); }

// Counts for fixed columns: how far one may give up width to flexible columns that ask for more
// than there is.
void LedgerTable::setContentWidth(int column, std::optional<int> width) { setColumnFigure(contents, column, width); }

// Takes lack away from the columns that have a least width, in proportion to what each has above
// it. With a lack of 30, widths 100 and 200 and leasts 80 and 140, the spare is 20 and 60: they
// give 7 and 22, and the pixel lost to rounding comes from the first, leaving 92 and 178. When the
// lack is more than the spare, the columns stop at their leasts and the total stays too wide.
std::vector<int> LedgerTable::givenWay(int lack, const std::vector<int>& widths,
                                       const std::vector<std::optional<int>>& least) {
    std::vector<int> out = widths;
    int spare = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i < least.size() && least[i]) spare += std::max(0, out[i] - *least[i]);
    if (lack <= 0 || spare == 0) return out;
    const int given = std::min(lack, spare);
    int left = given;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i >= least.size() || !least[i]) continue;
        const int take = std::max(0, out[i] - *least[i]) * given / spare;
        out[i] -= take;
        left -= take;
    }
    // What the rounding down kept back, a pixel at a time in column order.
    for (std::size_t i = 0; i < out.size() && left > 0; ++i)
        if (i < least.size() && least[i] && out[i] > *least[i]) {
            --out[i];
            --left;
        }
    return out;
}

// With a room of 400, a fixed 150 that may go to 100 and two flexible columns of 168 that may go
// to 120 are 86 over. The fixed column gives 50, and the flexible ones share the remaining 36 and
// end at 150 each. If the leasts do not suffice, the result is wider than the room.
std::vector<int> LedgerTable::narrowedWidths(int room, const std::vector<std::optional<int>>& widths,
                                             const std::vector<std::optional<int>>& least) {
    std::vector<int> full, lowest;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        full.push_back(widths[i].value_or(flexibleShare));
        const std::optional<int> floor = i < least.size() ? least[i] : std::nullopt;
        // A column without a least gets its full width as one and so gives nothing. The clamp
        // keeps a least above the full width from widening the column.
        lowest.push_back(std::clamp(floor.value_or(full.back()), 0, full.back()));
    }
    // The fixed columns first, then the flexible ones, each group in proportion to what it can give.
    for (const bool fixed : {true, false}) {
        std::vector<std::optional<int>> group(full.size());
        for (std::size_t i = 0; i < full.size(); ++i)
            if (widths[i].has_value() == fixed) group[i] = lowest[i];
        // The total is summed anew for each group, so the flexible columns are asked only for what
        // the fixed ones could not cover.
        full = givenWay(std::accumulate(full.begin(), full.end(), 0) - std::max(0, room), full, group);
    }
    return full;
}

// The width a column's head needs for its title with room for the sort chevron.
int LedgerTable::headWidth(std::size_t column) const {
    // The mark font and the 4 px gap have to match those in paintSection; if they drift apart, a
    // title that was promised its room is cut.
    QFont markFont = headFont();
    markFont.setPointSizeF(9);
    markFont.setWeight(QFont::DemiBold);
    return 2 * padding + tabularWidth(headFont(), cols[column].title) +
           QFontMetrics(markFont).horizontalAdvance(QStringLiteral("\u25BE")) + 4 + 1;
}

// Sets the column widths from the viewport's present width and repeats them on the floating heads.
// A table below its minimum width that has narrowest figures squeezes its columns and is done;
// otherwise the fixed columns are settled first and the flexible ones divide what is left.
void LedgerTable::layOutColumns() {
    const int available = viewport()->width();
    const std::optional<int> minimum = minimumWidth(cols);
    if (minimum && available < *minimum &&
        std::any_of(narrowest.begin(), narrowest.end(), [](const auto& w) { return w.has_value(); })) {
        std::vector<std::optional<int>> widths;
        for (const LedgerColumn& c : cols) widths.push_back(c.width);
        const std::vector<int> narrowed = narrowedWidths(available, widths, narrowest);
        for (std::size_t i = 0; i < cols.size(); ++i) setColumnWidth(static_cast<int>(i), narrowed[i]);
        if (floating)
            for (std::size_t i = 0; i < cols.size(); ++i) floating->resizeSection(static_cast<int>(i), narrowed[i]);
        return;
    }
    // When the minimum is wider than the viewport, the columns are laid out for the minimum and
    // the table scrolls sideways.
    int target = std::max(available, minimum.value_or(0));
    std::vector<int> fixedWidths;
    std::vector<std::optional<int>> flexibleWants, least;
    int asked = 0;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        fixedWidths.push_back(cols[i].width.value_or(0));
        const std::optional<int> content = i < contents.size() ? contents[i] : std::nullopt;
        // A head's title stays whole, its sort chevron beside it.
        least.push_back(cols[i].width && content ? std::optional<int>(std::max(*content, headWidth(i))) : std::nullopt);
        if (!cols[i].width) {
            flexibleWants.push_back(i < wants.size() ? wants[i] : std::nullopt);
            asked += flexibleWants.back().value_or(0);
        }
    }
    // A table that scrolls sideways anyway widens so that names up to two shares wide stand whole.
    if (minimum && available < *minimum && asked > 0) {
        // A want of 400 counts as 336 here and one of 200 as 200. Fixed columns count at the width
        // they can give way to, so the table is not widened for room they could still yield.
        int needed = 0;
        for (std::size_t i = 0; i < cols.size(); ++i)
            needed += cols[i].width ? std::min(*cols[i].width, least[i].value_or(*cols[i].width))
                                    : std::min(i < wants.size() ? wants[i].value_or(0) : 0, 2 * flexibleShare);
        target = std::max(target, needed);
    }
    const int fixedTotal = std::accumulate(fixedWidths.begin(), fixedWidths.end(), 0);
    // With a target of 600, fixed columns of 400 and flexible ones asking 260, the lack is 60, and
    // the fixed columns give up to that much. In a table of fixed columns alone, the lack is
    // whatever they exceed the viewport by.
    fixedWidths = givenWay(asked - (target - fixedTotal), fixedWidths, least);
    const int fixed = std::accumulate(fixedWidths.begin(), fixedWidths.end(), 0);
    const std::vector<int> shares = flexibleWidths(target - fixed, flexibleWants);
    std::size_t flexible = 0;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const LedgerColumn& c = cols[i];
        // shares has entries for the flexible columns alone, hence its separate index. minWidth is
        // applied last and is not taken from the other columns, so it can carry the total past the
        // target.
        setColumnWidth(static_cast<int>(i),
                       c.width ? fixedWidths[i] : std::max(shares[flexible++], c.minWidth.value_or(0)));
    }
    if (floating)
        for (std::size_t i = 0; i < cols.size(); ++i)
            floating->resizeSection(static_cast<int>(i), columnWidth(static_cast<int>(i)));
}

// An unpinned table asks for the height of all its rows: the head, a frame of 1 px and three plain
// rows make 48 + 2 + 144 = 194. It reads the row heights as they stand, so rows are to be measured
// before updateGeometry is called.
QSize LedgerTable::sizeHint() const {
    const QSize base = QTableView::sizeHint();
    if (pins) return base;
    int height = headHeight + 2 * frameWidth();
    const int rows = model() ? model()->rowCount() : 0;
    for (int r = 0; r < rows; ++r) height += rowHeight(r);
    if (scrollsSideways()) height += horizontalScrollBar()->sizeHint().height();
    return {base.width(), height};
}

// The width of 0 lets a layout squeeze the table below its columns. An unpinned table cannot go
// below its full height, as it has no vertical bar to reach rows that were cut off.
QSize LedgerTable::minimumSizeHint() const {
    return pins ? QSize(0, headHeight + bodyRowHeight) : QSize(0, sizeHint().height());
}

// Whether the columns are wider than the table, so that it shows its sideways scroll bar.
bool LedgerTable::scrollsSideways() const {
    return horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
           horizontalHeader()->length() > width() - 2 * frameWidth();
}

void LedgerTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    const bool sideways = scrollsSideways();
    // Columns go before rows, since measureRows compares and wraps at the widths set here.
    layOutColumns();
    if (scrollsSideways() != sideways) updateGeometry();
    if (!skeleton) measureRows();
    // Rows that wrap anew at this width change the height a table without its own scrolling asks for.
    if (!pins) updateGeometry();
    placeFloatingHeads();
}

// Rows wrap by their columns' widths alone: a resize that only makes the table taller, as each
// layout pass does once the rows are measured, measures nothing again.
void LedgerTable::measureRows() {
    // A thousand rows are still measured; beyond that, or with one-line rows, the heights stay as
    // they are.
    if (oneLineRows || !model() || model()->rowCount() > 1000) return;
    std::vector<int> widths;
    for (int c = 0; c < model()->columnCount(); ++c) widths.push_back(columnWidth(c));
    if (widths == measuredWidths) return;
    measuredWidths = std::move(widths);
    resizeRowsToContents();
}

void LedgerTable::textsChanged() { measuredWidths.clear(); }

void LedgerTable::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    // The floating heads are made once, at the first show inside a scroll area, because the
    // widgets around the table may not be in place earlier. If none is found, the next show looks
    // again.
    if (pins || watchedScroll) return;
    watchedScroll = pageScroll();
    if (!watchedScroll) return;
    floating = new LedgerHeads(cols, this);
    floating->setModel(model());
    // Sort and mark may have been set before these heads existed, so their state is copied from
    // the table's own heads; layOutColumns below gives them the widths.
    floating->setSortable(head->sortable());
    floating->hide();
    connect(floating, &LedgerHeads::headClicked, this, &LedgerTable::headClicked);
    // These heads are not the view's own header, so the view does not move them when it scrolls
    // sideways.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, floating, [this](int x) { floating->setOffset(x); });
    connect(watchedScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &LedgerTable::placeFloatingHeads);
    floating->setMarkAlwaysAfter(head->markAlwaysAfter());
    floating->setMark(head->markedColumn(), head->markedAscending());
    layOutColumns();
    placeFloatingHeads();
}

QScrollArea* LedgerTable::pageScroll() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
    return nullptr;
}

// The page scrolled past the table's top: the header stands at the top of the visible part,
// over the rows that pass under it.
void LedgerTable::placeFloatingHeads() {
    if (!floating || !watchedScroll) return;
    // How many pixels of the table have passed the top of the visible part: a table whose top lies
    // at -120 gives 120. That is also the place, in the table's own coordinates, where the
    // floating heads must stand.
    const int above = -mapTo(watchedScroll->viewport(), QPoint(0, 0)).y();
    // The heads go away again once no more than their own height is left of the table: at 600 px
    // tall they show from 1 to 551.
    const bool show = above > 0 && above < height() - headHeight;
    floating->setVisible(show);
    if (!show) return;
    floating->setGeometry(frameWidth(), above, viewport()->width(), headHeight);
    floating->setOffset(horizontalScrollBar()->value());
    floating->raise();
}

void LedgerTable::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const int row = cursorRow();
    // The ring marks keyboard focus; the accent wash painted by the delegate stays on the cursor
    // row without it.
    if (skeleton || row < 0 || !hasFocus()) return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRect band(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    p.setPen(QPen(Theme::accentStrong(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(band).adjusted(3, 3, -3, -3), 6, 6);
}

// Gives an invalid value while loading, for a row out of range, including the -1 of rowAt, and for
// a row that carries no identifier. Callers use that as the test for whether the cursor may stand
// there.
QVariant LedgerTable::idAt(int row) const {
    if (skeleton || !model() || row < 0 || row >= model()->rowCount()) return {};
    return model()->index(row, 0).data(idRole);
}

std::vector<int> LedgerTable::cursorRows() const {
    std::vector<int> rows;
    const int count = skeleton || !model() ? 0 : model()->rowCount();
    for (int r = 0; r < count; ++r)
        if (idAt(r).isValid()) rows.push_back(r);
    return rows;
}

// The row drawn as the cursor: found again whenever the rows change, none while the cursor's
// row is gone.
int LedgerTable::findCursorRow() const {
    // cursorID itself is kept when its row is missing, so the cursor comes back if a later change
    // of rows brings that identifier again.
    if (!cursorID.isValid() || skeleton || !model()) return -1;
    for (int r = 0; r < model()->rowCount(); ++r)
        if (idAt(r) == cursorID) return r;
    return -1;
}

// An invalid identifier clears the cursor. One that is in no row is still stored and emitted, but
// nothing is revealed. Placing the same identifier again repaints without scrolling or emitting.
void LedgerTable::placeCursor(const QVariant& id) {
    const bool changed = id != cursorID;
    cursorID = id;
    cursorAt = findCursorRow();
    viewport()->update();
    if (!changed) return;
    const int row = cursorRow();
    if (row >= 0) {
        reveal(row);
        // Assistive technology reads the cursor row as the selected one.
        setCurrentIndex(model()->index(row, 0));
    }
    emit cursorChanged(cursorID);
}

void LedgerTable::selectRow(const QVariant& id) {
    // The cursor goes first: focusInEvent, finding no cursor row, would otherwise move it to the
    // first row.
    placeCursor(id);
    setFocus(Qt::OtherFocusReason);
}

void LedgerTable::reveal(int row) {
    if (pins) {
        scrollTo(model()->index(row, 0), QAbstractItemView::EnsureVisible);
        return;
    }
    if (QScrollArea* area = pageScroll()) {
        const QPoint top = viewport()->mapTo(area->widget(), QPoint(0, rowViewportPosition(row)));
        // The point is the row's middle and the margin is half the row plus a head's height. For a
        // 48 px row that is 24 + 48, which keeps 48 px clear above it, so the floating heads do
        // not cover it.
        area->ensureVisible(top.x(), top.y() + rowHeight(row) / 2, 0, rowHeight(row) / 2 + headHeight);
    }
}

void LedgerTable::focusInEvent(QFocusEvent* event) {
    // Passes over QAbstractItemView's handler, which picks a current index of its own when there
    // is none; the cursor is placed below instead.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
    // A focus that comes with a click leaves the cursor to mousePressEvent; otherwise the first
    // row would be revealed before the clicked one.
    if (event->reason() == Qt::MouseFocusReason || QApplication::mouseButtons() & Qt::LeftButton) return;
    if (cursorRow() >= 0) return;
    const std::vector<int> ids = cursorRows();
    placeCursor(ids.empty() ? QVariant() : idAt(ids.front()));
}

void LedgerTable::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LedgerTable::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Rows without an identifier are no cursor rows and are stepped over.
        const std::vector<int> ids = cursorRows();
        const auto found = std::find(ids.begin(), ids.end(), cursorRow());
        // Counts in positions among the cursor rows: with rows 0, 2 and 3 and the cursor on 2,
        // Down goes from position 1 to 2, which is row 3. Without a cursor row the start is -1, so
        // Down takes the first row and Up does nothing. At either end the cursor stays put.
        const long at = (found == ids.end() ? -1 : found - ids.begin()) + (event->key() == Qt::Key_Up ? -1 : 1);
        if (at >= 0 && at < static_cast<long>(ids.size())) placeCursor(idAt(ids[static_cast<std::size_t>(at)]));
        event->accept();
        return;
    }
    // Accepted without effect, so neither the base view moves its current cell nor the page acts
    // on the key.
    case Qt::Key_Left:
    case Qt::Key_Right:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cursorID.isValid() && openRow) openRow(cursorID);
        event->accept();
        return;
    case Qt::Key_Space:
        event->accept();
        return;
    case Qt::Key_Escape:
        // The key is accepted even when there is no cursor to clear, so Escape does not travel on
        // to the widgets around the table.
        placeCursor({});
        event->accept();
        return;
    case Qt::Key_A:
        if (mods == Qt::ControlModifier) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    // Type-to-select finds no row: the key goes on to the page.
    event->ignore();
}

void LedgerTable::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton && idAt(row).isValid()) {
        // Set before the focus, so that focusInEvent already finds a cursor row. Presses below the
        // last row or while loading have no valid identifier and leave the cursor alone.
        placeCursor(idAt(row));
        setFocus(Qt::MouseFocusReason);
    }
    QTableView::mousePressEvent(event);
}

bool LedgerTable::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove) {
        // Mouse and hover moves are both single-point events, which makes the cast valid. The
        // viewport is repainted only when the row under the pointer changes, not at every move.
        const int y = static_cast<int>(static_cast<QSinglePointEvent*>(event)->position().y());
        const int row = skeleton ? -1 : rowAt(y);
        if (row != hovered) {
            hovered = row;
            viewport()->update();
        }
    } else if (event->type() == QEvent::Leave) {
        hovered = -1;
        viewport()->update();
    }
    return QTableView::viewportEvent(event);
}

} // namespace qor

#include "moc_LedgerTable.cpp"
