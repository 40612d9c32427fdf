#pragma once

// The table of a custom report: the label column fixed at the leading side, one amount column per
// grid column beside it, and the total row under a double rule. The label column and the amounts
// are two views on one model, so their rows stay in step; when the amounts do not fit beside the
// labels they scroll sideways on their own, starting at the trailing end where the newest periods
// and the "Total" column stand.

#include <ledgerreports/LedgerReportGrid.h>
#include "accounting/ledgerkit/LedgerTable.h"

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QStandardItemModel;

namespace qor {

// The title above a column and spoken for it: a month key such as "2025-03" as "Mar 2025" in the
// person's locale; every other key is its own title.
QString reportColumnTitle(const QString& key);

class LedgerReportTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 280;
    static constexpr int amountWidth = 144;

    explicit LedgerReportTable(QWidget* parent = nullptr);
    ~LedgerReportTable() override;

    // Draws the grid afresh.
    void setGrid(const LedgerReportGrid& grid);
    const std::optional<LedgerReportGrid>& grid() const { return shown; }

    static std::vector<LedgerColumn> amountColumns(const LedgerReportGrid& grid);
    // Each column's title and its amount, as far as both lists go.
    static QStringList spokenAmounts(const std::vector<std::string>& columns, const std::vector<std::int64_t>& cents);

    // The views, for tests: none while the grid has no rows.
    LedgerTable* labelView() const { return labels; }
    LedgerTable* amountView() const { return amounts; }
    QWidget* emptyState() const { return empty; }
    QStandardItemModel* model() const { return cells; }
    int hoveredRow() const { return hovered; }
    void setHoveredRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void clear();
    void showEmpty(const LedgerReportGrid& grid);
    void showRows(const LedgerReportGrid& grid);
    void keepAtTrailingEnd();
    void fitAmounts();

    std::optional<LedgerReportGrid> shown;
    QHBoxLayout* row;
    QWidget* box = nullptr;
    QStandardItemModel* cells;
    LedgerTable* labels = nullptr;
    LedgerTable* amounts = nullptr;
    QWidget* empty = nullptr;
    int hovered = -1;
    bool atTrailingEnd = true;
};

} // namespace qor
