#pragma once

// The Documents page: the header with search and filters over the documents table, the list
// area's loading, failure and empty states, the bulk bar while documents are checked, and
// deletion after a confirmation. In its compact form it is the list column beside a preview. The
// rows, counts, search and filters live in the import queue model; the page renders them and
// writes the search and the filters back.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class QMenu;
class QTimer;

namespace qor {

class DocumentMenu;
class DocumentTable;
class DocumentsBulkBar;
class DocumentsEmptyState;
class DocumentsHeader;
class DocumentsList;
class ImportQueueModel;
class LibraryRows;

class DocumentsPage : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(std::int64_t)> open;
        std::function<void()> upload;
        // Opens a document in a window of its own: a drag out that ends over nothing.
        std::function<void(std::int64_t)> openWindow;
    };
    static constexpr int resultsDelayMilliseconds = 700;

    DocumentsPage(ImportQueueModel* model, DocumentMenu* menus, Hooks hooks, bool compact, QWidget* parent = nullptr);

    DocumentsHeader* header() const { return head; }
    DocumentTable* table() const { return rowsView; }
    DocumentsList* listArea() const { return area; }
    DocumentsBulkBar* bulkBar() const { return bulk; }
    DocumentsEmptyState* emptyState() const { return empty; }
    bool compact() const { return isCompact; }
    // The checked documents, else the cursor's: asks to delete them.
    void deleteCommand();
    void focusSearch();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followRows();
    void followChecked();
    void applyView();
    void askDelete(const std::set<std::int64_t>& ids);
    void scheduleResults();
    void announceResults();
    void dragOut(std::int64_t id, const std::vector<std::int64_t>& ids);

    ImportQueueModel* model;
    DocumentMenu* menus;
    Hooks hooks;
    bool isCompact;
    LibraryRows* rows;
    DocumentsHeader* head;
    DocumentTable* rowsView;
    DocumentsEmptyState* empty;
    DocumentsList* area;
    DocumentsBulkBar* bulk;
    QWidget* bulkFrame;
    QTimer* results;
    std::vector<std::int64_t> shownIDs;
    QString resultsKey;
};

} // namespace qor
