#pragma once

// The documents page's row of view menus: Filter and Sort write the list model's fields; Columns,
// Thumbnail size and Layout write the stored view settings that the table and the library window
// follow. In the compact list beside the preview only Filter, Sort and Layout show, Filter without
// its title but with the number of filters on. Every face and mark follows the model and the
// settings whenever they change.

#include <QWidget>

class QMenu;
class QToolButton;

namespace qor {

class ImportQueueModel;

class DocumentsViewMenus : public QWidget {
    Q_OBJECT
public:
    DocumentsViewMenus(ImportQueueModel* model, bool compact, QWidget* parent = nullptr);

    QToolButton* filterButton() const { return filter; }
    QToolButton* sortButton() const { return sort; }
    QToolButton* columnsButton() const { return columns; }
    QToolButton* thumbnailsButton() const { return thumbnails; }
    QToolButton* layoutButton() const { return layout; }

    // "Filter", "Filter: ID document", "Filter: Hide Emails"; whether a filter is on (the status
    // one set elsewhere on the page, a kind, the emails), and how many.
    static QString filterTitle(const ImportQueueModel& model);
    static bool filtersOn(const ImportQueueModel& model);
    static int filtersOnCount(const ImportQueueModel& model);
    // The Kind submenu's kinds: the model's kinds and the chosen one, sorted by key.
    static std::vector<std::string> kindList(const ImportQueueModel& model);

    // The Columns menu's toggles, the Kind and Email pickers, the orders: filled when shown.
    static void fillColumns(QMenu* menu);
    void fillFilter(QMenu* menu);
    void fillSort(QMenu* menu);
    // The width the row may take: past it the sort title is shortened, visibly, so that the row
    // is never cut. Zero leaves it whole.
    void setRoom(int width);

private:
    void follow();
    void fitSort();
    QToolButton* button(const QString& identifier);

    ImportQueueModel* model;
    bool compact;
    int room = 0;
    QToolButton* filter;
    QToolButton* sort;
    QToolButton* columns;
    QToolButton* thumbnails;
    QToolButton* layout;
};

} // namespace qor
