#pragma once

// Rows of short texts from nothing but their place: what a table costs by itself to show as many,
// the reference for a page's table of the same size.
#include <QAbstractTableModel>
#include <QString>

class PlainRows : public QAbstractTableModel {
public:
    PlainRows(int rows, int columns, QObject* parent) : QAbstractTableModel(parent), rows(rows), columns(columns) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return QString::number(index.row() * columns + index.column());
    }

private:
    int rows;
    int columns;
};
