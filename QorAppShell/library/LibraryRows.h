#pragma once

// The library list as a table model over the import queue model's rows: name, type, document
// date, date added and status. A reload that keeps the rows' order repaints only the rows that
// changed; one that only moves them keeps the views' selection; one that takes rows out or brings
// some in, the others keeping their order, removes and inserts just those; any other change
// resets the table.

#include <store/documents/LibraryRow.h>

#include <QAbstractTableModel>
#include <memory>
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

    static QString statusText(const LibraryRow& row);
    // While off, the rows only note that the model's changed; turning it on again catches up, as
    // one change.
    void setFollowing(bool on);

private:
    void follow();
    static bool sameDocuments(const std::vector<LibraryRow>& a, const std::vector<LibraryRow>& b);
    void reorder(std::shared_ptr<const std::vector<LibraryRow>> fresh);
    void repaint(std::shared_ptr<const std::vector<LibraryRow>> fresh);
    bool splice(std::shared_ptr<const std::vector<LibraryRow>> fresh);
    bool spliceOne(std::shared_ptr<const std::vector<LibraryRow>> fresh, bool inserted, std::pair<int, int> run);

    ImportQueueModel* model;
    std::shared_ptr<const std::vector<LibraryRow>> shown;
    bool following = true;
    bool stale = false;
};

} // namespace qor
