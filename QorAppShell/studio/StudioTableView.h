#pragma once

// A studio data table on screen: one column per table column, sortable by any of them in the
// order a file browser sorts names (case ignored, runs of digits by value, ties in stored order).
// Sorting and selection live only here; the stored table keeps its order.

#include <studio/StudioTable.h>

#include <QAbstractTableModel>
#include <QCollator>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <vector>

namespace qor {

class StudioTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StudioTableModel(TableData table, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The row's cell at the column, or the empty text for a row with fewer cells.
    QString cell(int row, int column) const;

private:
    TableData table;
    std::vector<QStringList> cells; // the rows' texts, made once
};

class StudioTableSort : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit StudioTableSort(QObject* parent = nullptr);
    // Ascending, equal or descending as -1, 0 or 1.
    int compare(const QString& a, const QString& b) const;
    // Each row's sort key of the column is made once per sort.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QCollator collator;
    std::vector<QCollatorSortKey> keys;
};

class StudioTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int minimumColumn = 80;
    static constexpr int idealColumn = 140;

    explicit StudioTableView(TableData table, QWidget* parent = nullptr);
    StudioTableModel* tableModel() const { return model_; }
    StudioTableSort* sortModel() const { return sort_; }
    // The stored positions of the rows in the order they show.
    std::vector<int> shownRows() const;

private:
    StudioTableModel* model_;
    StudioTableSort* sort_;
};

} // namespace qor
