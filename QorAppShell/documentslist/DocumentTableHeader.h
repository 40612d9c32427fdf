#pragma once

// The documents table's pinned header: the select-all checkbox, the sortable column titles over
// the same grid as the rows, and a menu of the columns, the order and its direction.

#include <store/documents/LibraryRow.h>

#include <QWidget>
#include <optional>

class QMenu;

namespace qor {

class DocumentTable;

class DocumentTableHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 48;

    explicit DocumentTableHeader(DocumentTable* table);
    // The order whose title is at x, if any.
    std::optional<LibrarySort> sortAt(int x) const;
    bool onCheckbox(const QPoint& point) const;
    // What a click on the title of sort does: the current order flips, another starts unreversed.
    void clickTitle(LibrarySort sort);
    QMenu* headerMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    DocumentTable* table;
};

} // namespace qor
