#pragma once

// The documents table: one list view over the library rows, each row painted whole by
// DocumentRowDelegate under a pinned header of column titles (none in the compact list). The
// checked rows and the cursor are the table's own, not Qt's selection: a click moves the cursor,
// the checkbox, Space, Ctrl-click, Shift-click, Ctrl+A and the header checkbox check.

#include "documentslist/DocumentRowDelegate.h"
#include "documentslist/DocumentSelection.h"
#include "documentslist/DocumentsColumns.h"
#include "documentslist/RowStatus.h"
#include "helpers/TableKeys.h"

#include <QListView>
#include <functional>
#include <memory>
#include <set>

class QMenu;

namespace qor {

class DocumentTableHeader;
class ImportStore;
class LibraryRows;
struct LibraryRow;

class DocumentTable : public QListView {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(std::int64_t)> open;
        // The document menu for these ids; the caller owns the menu.
        std::function<QMenu*(const std::set<std::int64_t>&, QWidget*)> menu;
        // A drag of these documents out of the window, the row under the pointer first.
        std::function<void(std::int64_t, const std::vector<std::int64_t>&)> drag;
    };

    DocumentTable(LibraryRows* rows, Hooks hooks, QWidget* parent = nullptr);
    // Where the thumbnails are read from; none draws empty tiles.
    void setStore(std::shared_ptr<ImportStore> store);

    const DocumentSelection& state() const { return picked; }
    const std::set<std::int64_t>& checked() const { return picked.checked; }
    std::optional<std::int64_t> cursor() const { return picked.cursor; }
    void setChecked(std::set<std::int64_t> ids);
    void setCursor(std::optional<std::int64_t> id);
    // Focus the list takes during `step` (a page handing it on) brings no cursor with it.
    void withoutCursorOnFocus(const std::function<void()>& step);
    // The ids of the rows, in table order.
    const std::vector<std::int64_t>& ids() const { return rowIDs; }
    const LibraryRow* rowOf(std::int64_t id) const;

    void setCompact(bool compact);
    bool compact() const { return shownLook.compact; }
    void setHiddenColumns(std::set<DocumentsColumn> hidden);
    const std::set<DocumentsColumn>& hiddenColumns() const { return userHidden; }
    // The user's hidden columns and those the width cannot hold.
    const std::set<DocumentsColumn>& effectiveHidden() const { return shownLook.hidden; }
    void setThumbnails(DocumentsThumbnailSize size);
    DocumentsThumbnailSize thumbnails() const { return shownLook.thumbnails; }
    void setSteps(ReadingSteps steps);
    void setSort(LibrarySort sort, bool reversed);
    LibrarySort sort() const { return sortOrder; }
    bool reversed() const { return reversedOrder; }
    DocumentRowDelegate* rowDelegate() const { return painter; }
    DocumentTableHeader* header() const { return head; }

    // The rows a menu, drag or action on id acts on.
    std::set<std::int64_t> targets(std::int64_t id) const { return picked.targets(id); }
    bool isCurrent(std::int64_t id) const;
    void toggle(std::int64_t id);
    void toggleAll();
    void selectAll() override;
    void openRow(std::int64_t id);
    // The row menu of id: the document menu for its targets, then Copy Name and Copy Amount.
    QMenu* rowMenu(std::int64_t id);
    // The actions menu of id: the document menu for that row alone.
    QMenu* actionsMenu(std::int64_t id);
    std::optional<std::int64_t> idAt(const QPoint& viewportPoint) const;
    std::optional<std::int64_t> typedMatch(const QString& prefix) const;

signals:
    void checkedChanged();
    void cursorChanged();
    void sortRequested(LibrarySort sort, bool reversed);
    void hiddenColumnsRequested(std::set<DocumentsColumn> hidden);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    bool focusWithoutCursor = false;
    void followRows();
    void changed(bool checkedMoved, std::optional<std::int64_t> cursorBefore);
    void relayout();
    void setHovered(std::optional<std::int64_t> id);
    void repaintRow(std::int64_t id);
    void popMenu(QMenu* menu, const QPoint& global, std::set<std::int64_t> target);
    bool onCheckbox(const QPoint& viewportPoint) const;
    bool onActions(const QPoint& viewportPoint) const;

    QImage thumbnail(const LibraryRow& row, bool large) const;
    template <class Each>
    void eachThumbnailShown(Each each) const;
    void showThumbnail(const QString& key);

    LibraryRows* rows;
    Hooks hooks;
    std::shared_ptr<ImportStore> store;
    DocumentRowDelegate* painter;
    DocumentTableHeader* head;
    DocumentSelection picked;
    TableKeys keys;
    std::vector<std::int64_t> rowIDs;
    std::set<std::int64_t> menuTarget;
    std::optional<std::int64_t> hovered;
    std::set<DocumentsColumn> userHidden;
    DocumentRowDelegate::Look shownLook;
    ReadingSteps steps;
    LibrarySort sortOrder = LibrarySort::date;
    bool reversedOrder = false;
    std::optional<QPoint> pressedAt;
    std::optional<std::int64_t> pressedID;
};

} // namespace qor
