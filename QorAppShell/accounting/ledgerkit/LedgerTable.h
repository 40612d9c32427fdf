#pragma once

#include <ledger/LedgerTransaction.h>

#include <QHeaderView>
#include <QTableView>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QStandardItemModel;

namespace qor {

// One column of a ledger table. A width includes the cell's 16-pixel padding on either side; a
// column without one is flexible and takes what is left, at least minWidth. A trailing column is
// the amount column: aligned to the trailing edge, on one line, shrinking to 80 % before it elides.
struct LedgerColumn {
    QString title; // empty for columns without a head
    std::optional<int> width;
    std::optional<int> minWidth;
    bool trailing = false;
    bool sortable = true; // a head without a title is never sortable
};

// The page's sort of one table, by the title of its column.
struct LedgerSort {
    QString title;
    bool ascending = true;
    bool operator==(const LedgerSort&) const = default;
    // What a click on the head titled so makes of the sort: the same column turned round, else
    // that column ascending. No click clears it.
    static LedgerSort clicked(const std::optional<LedgerSort>& current, const QString& title);
    // Rows in the sort's order, stable; unchanged without a sort. "Date" compares day texts,
    // "Description" and "Account" compare text in the locale ignoring case, any other title the
    // signed amount (money in positive).
    static std::vector<LedgerTransaction> sorted(std::vector<LedgerTransaction> rows,
                                                 const std::optional<LedgerSort>& sort);
    static int compare(const LedgerTransaction& a, const LedgerTransaction& b, const QString& title);
};

// The heads of a ledger table: titles in the header face, the sort column's chevron, and clicks
// that pick the sort when the table has one.
class LedgerHeads : public QHeaderView {
    Q_OBJECT
public:
    LedgerHeads(const std::vector<LedgerColumn>& columns, QWidget* parent = nullptr);
    void setSortable(bool sortable);
    bool sortable() const { return sorting; }
    // The head of the sort column carries the direction's chevron; -1 marks none. The chevron
    // stands before the title of a trailing column unless it always follows the title.
    void setMark(int column, bool ascending);
    void setMarkAlwaysAfter(bool after) { markAfter = after; }
    int markedColumn() const { return markColumn; }
    bool markedAscending() const { return markAscending; }
    bool markAlwaysAfter() const { return markAfter; }
    void setFilled(bool filled) { fill = filled; }
    // A head that runs past the edge of the view keeps its title to the part in view, elided there
    // rather than cut through a glyph. Its table draws the heads again as they scroll.
    void setTitlesKeptInView(bool kept);
    QSize sizeHint() const override;

signals:
    void headClicked(int column);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool isSortable(int column) const;
    std::vector<LedgerColumn> shown;
    int markColumn = -1;
    bool markAscending = true;
    bool markAfter = false;
    bool sorting = false;
    bool fill = true;
    bool keptInView = false;
};

// The table of the accounting pages: a rounded, outlined box with a 48-pixel header row, rows of
// 48 pixels with a hover fill and hairlines between them, five placeholder rows while loading, and
// the keyboard row cursor. Rows come from the page's model: the display text of each column and,
// under idRole of the first column, the row's identifier.
//
// With pinsHeader the table scrolls its own rows under a fixed header; without, it is as tall as
// its rows and lies in the page's scroll area, its header kept at the top of the visible part.
class LedgerTable : public QTableView {
    Q_OBJECT
public:
    static constexpr int idRole = Qt::UserRole + 1;

    LedgerTable(std::vector<LedgerColumn> columns, bool pinsHeader, QWidget* parent = nullptr);

    // The width below which a table must scroll sideways: fixed widths added up, each flexible
    // column counted as 168; none when no column is flexible.
    static std::optional<int> minimumWidth(const std::vector<std::optional<int>>& widths);
    static std::optional<int> minimumWidth(const std::vector<LedgerColumn>& columns);

    const std::vector<LedgerColumn>& columns() const { return cols; }
    // The width a flexible column's content asks for. Flexible columns share what the fixed ones
    // leave: those that ask are given what they ask in column order, while the later ones keep 96
    // pixels each; the rest goes evenly to those that did not ask, or to all when all did.
    void setFlexibleWant(int column, std::optional<int> width);
    // The widths of the flexible columns in that room, by the rule above, in column order.
    static std::vector<int> flexibleWidths(int room, const std::vector<std::optional<int>>& wants);
    // The least width a column gives way to in a table narrower than its minimum width, so that
    // the table scrolls sideways only below the sum of these: a fixed column's widest content, a
    // flexible column's least room below its 168. Fixed columns give way first, each in proportion
    // to what it can give; then the flexible ones. A column without one keeps its width.
    void setNarrowest(int column, std::optional<int> width);
    // The widths of all columns in that room by the rule above; at their narrowest when it is less.
    static std::vector<int> narrowedWidths(int room, const std::vector<std::optional<int>>& widths,
                                           const std::vector<std::optional<int>>& narrowest);
    // A fixed column's widest content, cell padding included. While the flexible columns ask for
    // more than the room left to them, fixed columns that have one give them their room beyond it
    // (and beyond their head's title), each in proportion to what it can give.
    void setContentWidth(int column, std::optional<int> width);
    // The widths of the fixed columns, by the rule above, when the flexible ones lack that much.
    static std::vector<int> givenWay(int lack, const std::vector<int>& widths,
                                     const std::vector<std::optional<int>>& contents);
    LedgerHeads* heads() const { return head; }

    // Rounded corners and an outline, or a plain box.
    void setBordered(bool bordered);
    // Every row one line of 48 pixels: texts elide rather than wrap, so rows are never measured.
    // A page may still set the height of a row that holds a widget of its own.
    void setOneLineRows(bool oneLine) { oneLineRows = oneLine; }
    bool hasOneLineRows() const { return oneLineRows; }
    // Placeholder rows until the page's first rows arrive.
    void setLoading(bool loading);
    bool loading() const { return skeleton; }

    // Heads become sort buttons once the page hands the table a sort.
    void enableSort(std::optional<LedgerSort> initial);
    std::optional<LedgerSort> sort() const { return sortValue; }

    // The row cursor: what Return does with the cursor row's identifier.
    void setOpenAction(std::function<void(const QVariant&)> open) { openRow = std::move(open); }
    QVariant cursor() const { return cursorID; }
    bool cursorFocused() const { return hasFocus(); }
    // Puts the cursor on the row with that identifier and gives the table the keyboard focus.
    void selectRow(const QVariant& id);
    int cursorRow() const { return cursorAt; }
    int hoveredRow() const { return hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void sortChanged(const std::optional<qor::LedgerSort>& sort);
    void cursorChanged(const QVariant& id);

protected:
    // What a click on a sortable head does to the sort.
    virtual void headClicked(int column);
    void markHeads(int column, bool ascending);
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyboardSearch(const QString&) override {}
    void showEvent(QShowEvent* event) override;

private:
    void layOutColumns();
    int headWidth(std::size_t column) const;
    // Sets one column's entry of a per-column figure and lays the columns out again when it changed.
    void setColumnFigure(std::vector<std::optional<int>>& figures, int column, std::optional<int> width);
    void rowsChanged();
    void measureRows();
    void textsChanged();
    void placeCursor(const QVariant& id);
    QVariant idAt(int row) const;
    int findCursorRow() const;
    bool scrollsSideways() const;
    std::vector<int> cursorRows() const;
    void reveal(int row);
    void placeFloatingHeads();
    void markSort();
    void styleFrame();
    QScrollArea* pageScroll() const;

    std::vector<LedgerColumn> cols;
    std::vector<std::optional<int>> wants;     // by column; only flexible columns read theirs
    std::vector<std::optional<int>> narrowest; // by column
    std::vector<std::optional<int>> contents;  // by column; only fixed columns read theirs
    LedgerHeads* head;
    LedgerHeads* floating = nullptr;
    QStandardItemModel* placeholder;
    QAbstractItemModel* pageModel = nullptr;
    std::optional<LedgerSort> sortValue;
    std::function<void(const QVariant&)> openRow;
    QVariant cursorID;
    int cursorAt = -1;
    int hovered = -1;
    bool pins;
    bool framed = true;
    bool skeleton = false;
    bool oneLineRows = false;
    QScrollArea* watchedScroll = nullptr;
    std::vector<int> measuredWidths; // the column widths the rows were last measured at

public:
    void setModel(QAbstractItemModel* model) override;
};

} // namespace qor
