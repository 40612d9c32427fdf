#pragma once

// The documents page over the import queue model: the search field, the sort choice, the import
// message line and the library list with its context menu.

#include <QWidget>
#include <cstdint>
#include <set>

class QLineEdit;
class QComboBox;
class QTreeView;

namespace qor {

class DocumentMenu;
class ImportQueueModel;
class LibraryRows;

class DocumentsList : public QWidget {
    Q_OBJECT
public:
    DocumentsList(ImportQueueModel* model, DocumentMenu* menus, QWidget* parent = nullptr);
    QTreeView* list() const { return view; }
    LibraryRows* rows() const { return table; }
    QLineEdit* searchField() const { return search; }
    std::set<std::int64_t> selection() const;

private:
    void showMenu(const QPoint& at);

    ImportQueueModel* model;
    DocumentMenu* menus;
    LibraryRows* table;
    QLineEdit* search;
    QComboBox* sortChoice;
    QTreeView* view;
};

} // namespace qor
