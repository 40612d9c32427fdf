/*
 * Shows a table's rows in a view whose order can change while the stored rows stay put. Cell texts
 * are converted from UTF-8 once into the source model, a sort proxy sits on top of it, and the
 * view reads only through the proxy. A heading click reaches the proxy's sort, which builds one
 * collation key per stored row before the base class starts comparing rows. Row numbers in the
 * keys and in shownRows are therefore stored positions, not screen positions.
 */
#include "studio/StudioTableView.h"

#include "appearance/AppStyle.h"

#include <QHeaderView>

namespace qor {

StudioTableModel::StudioTableModel(TableData t, QObject* parent) : QAbstractTableModel(parent), table(std::move(t)) {
    cells.reserve(table.rows.size());
    // Reads the member, because the parameter has already been moved from.
    for (const std::vector<std::string>& row : table.rows) {
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(row.size()));
        for (const std::string& cell : row) texts.append(QString::fromStdString(cell));
        cells.push_back(std::move(texts));
    }
}

int StudioTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(table.rows.size());
}

int StudioTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table.columns.size());
}

QString StudioTableModel::cell(int row, int column) const {
    if (row < 0 || row >= rowCount()) return {};
    const QStringList& texts = cells[static_cast<std::size_t>(row)];
    // Bounded by the row's own length, not the column count: in a three-column table, a row of two
    // cells gives the empty text at column 2.
    if (column < 0 || column >= texts.size()) return {};
    return texts[column];
}

QVariant StudioTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)) return {};
    return cell(index.row(), index.column());
}

QVariant StudioTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= columnCount()) return {};
    return QString::fromStdString(table.columns[static_cast<std::size_t>(section)]);
}

StudioTableSort::StudioTableSort(QObject* parent) : QSortFilterProxyModel(parent) {
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The base class then sorts only when sort is called, which is also when the keys are made.
    setDynamicSortFilter(false);
}

int StudioTableSort::compare(const QString& a, const QString& b) const {
    const int order = collator.compare(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// The keys must be ready before the base call, which runs lessThan. Column -1 leaves them empty
// and brings back the stored order.
void StudioTableSort::sort(int column, Qt::SortOrder order) {
    keys.clear();
    if (const auto* table = static_cast<const StudioTableModel*>(sourceModel()); table && column >= 0) {
        keys.reserve(static_cast<std::size_t>(table->rowCount()));
        for (int row = 0; row < table->rowCount(); ++row) keys.push_back(collator.sortKey(table->cell(row, column)));
    }
    QSortFilterProxyModel::sort(column, order);
}

// Both indexes belong to the source model, so their rows index the keys directly. Without a key
// for either row, the texts are collated instead.
bool StudioTableSort::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto l = static_cast<std::size_t>(left.row());
    const auto r = static_cast<std::size_t>(right.row());
    if (l < keys.size() && r < keys.size()) return keys[l].compare(keys[r]) < 0;
    const auto* table = static_cast<const StudioTableModel*>(sourceModel());
    return compare(table->cell(left.row(), left.column()), table->cell(right.row(), right.column())) < 0;
}

StudioTableView::StudioTableView(TableData table, QWidget* parent)
    : QTableView(parent), model_(new StudioTableModel(std::move(table), this)), sort_(new StudioTableSort(this)) {
    setObjectName(QStringLiteral("notebook.item"));
    setAccessibleName(QStringLiteral("Table"));
    sort_->setSourceModel(model_);
    setModel(sort_);
    setFont(appFont(14));
    // No sort until a heading is clicked: the rows show in stored order.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current section, so the indicator has to be
    // at -1 before this.
    setSortingEnabled(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setMinimumSectionSize(minimumColumn);
    horizontalHeader()->setDefaultSectionSize(idealColumn);
    horizontalHeader()->setStretchLastSection(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    setFrameShape(QFrame::NoFrame);
}

std::vector<int> StudioTableView::shownRows() const {
    std::vector<int> rows;
    for (int row = 0; row < sort_->rowCount(); ++row) rows.push_back(sort_->mapToSource(sort_->index(row, 0)).row());
    return rows;
}

} // namespace qor

#include "moc_StudioTableView.cpp"
