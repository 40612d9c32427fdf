#pragma once

// The documents page in the stored layout: the full table, or the compact list beside the chosen
// document's page. It follows the layout setting at once; in the list with preview the row under
// the cursor is the document shown, and a preview without a chosen document says so. The shown
// document steps through the list's order; one that a filter or a search hides stays shown and
// steps through the order the list had before it left, and one deleted gives its place to the
// document now at its position.

#include "documentslist/DocumentsPage.h"
#include "library/ImportQueueModel.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>

class QStackedWidget;

namespace qor {

class DocumentMenu;
class DocumentPageView;
class DocumentsSplit;
class ImportQueueModel;

class DocumentsLayoutView : public QWidget {
    Q_OBJECT
public:
    DocumentsLayoutView(ImportQueueModel* model, DocumentMenu* menus, DocumentsPage::Hooks hooks,
                        QWidget* parent = nullptr);

    DocumentsPage* page() const { return list; }
    // The split while the list with preview shows, else none.
    DocumentsSplit* split() const { return splitView; }
    // The chosen document's page, once one was chosen.
    DocumentPageView* preview() const { return document; }
    std::optional<std::int64_t> shown() const { return shownID; }
    // Shows the document beside the list; the table layout opens it as the hooks say.
    void showDocument(std::int64_t id);

private:
    void build();
    QWidget* makePreview();
    void followRows();
    std::optional<std::int64_t> neighbor(std::int64_t id, int step) const;
    void showInList(std::int64_t id);

    ImportQueueModel* model;
    DocumentMenu* menus;
    DocumentsPage::Hooks hooks;
    QWidget* content = nullptr;
    DocumentsPage* list = nullptr;
    DocumentsSplit* splitView = nullptr;
    QStackedWidget* previewStack = nullptr;
    DocumentPageView* document = nullptr;
    std::optional<std::int64_t> shownID;
    // The list's rows as last seen, and as they were when the shown document left them.
    ImportQueueModel::RowList listed, leftOrder;
    // The ids of `listedFor`'s rows, made when a hidden document first steps.
    mutable ImportQueueModel::RowList listedFor;
    mutable std::unordered_set<std::int64_t> listedIDs;
};

} // namespace qor
