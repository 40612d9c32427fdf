#pragma once

// The library list as a table model over the import queue model's rows: name, type, document
// date, date added and status. A reload that keeps the rows' order repaints only the rows that
// changed; one that only moves them keeps the views' selection; one that takes rows out or brings
// some in, the others keeping their order, removes and inserts just those; any other change
// resets the table.

#include "library/LibraryRowList.h"

#include <store/documents/LibraryRow.h>

#include <QAbstractTableModel>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qor {

class ImportQueueModel;

class LibraryRows : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { name, type, date, added, status, columnTotal };
    static constexpr int idRole = Qt::UserRole + 1;

    explicit LibraryRows(ImportQueueModel* model, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    const LibraryRow* row(int index) const;
    int indexOf(std::int64_t id) const;
    // The rows' ids in order, read without the rows.
    std::vector<std::int64_t> ids() const;

    static QString statusText(const LibraryRow& row);
    // While off, the rows only note that the model's changed; turning it on again catches up, as
    // one change.
    void setFollowing(bool on);

private:
    using List = std::shared_ptr<const LibraryRowList>;
    void follow();
    // The rows from first to the end less last, where the lists differ; the ends are the same rows
    // in the same places.
    struct Middle {
        std::size_t first = 0;
        std::size_t last = 0; // rows at the end that both lists share
    };
    static Middle middle(const LibraryRowList& a, const LibraryRowList& b);
    static bool sameDocuments(const LibraryRowList& a, const LibraryRowList& b, Middle differ);
    void reorder(List fresh, Middle differ);
    // The middle's first row went to its end (down) or its last to its start, as a committed row
    // goes to its place; the others kept their order.
    static std::optional<bool> movedOne(const LibraryRowList& a, const LibraryRowList& b, Middle differ);
    void moveOne(List fresh, Middle differ, bool down);
    void repaint(List fresh);
    bool splice(List fresh);
    bool spliceOne(List fresh, bool inserted, std::pair<int, int> run);

    ImportQueueModel* model;
    List shown;
    bool following = true;
    bool stale = false;
};

} // namespace qor
