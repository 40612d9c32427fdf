#pragma once

// The register's table: the page's rows (at most fifty) under a header with the page's check box
// and the sortable heads, each row drawn from its TransactionRow with its check box, day,
// description and marks, account and type, signed amount, category and the posted and detail
// marks. Clicks and keys change the page's selection and cursor; the table keeps no rows of its
// own beyond the page it was handed.

#include "accounting/ledgerkit/LedgerTable.h"
#include "accounting/register/TransactionsFilters.h"
#include "accounting/register/TransactionsSelection.h"

#include <QStringList>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qor {

class Checkbox;

class TransactionsTable : public LedgerTable {
    Q_OBJECT
public:
    static std::vector<LedgerColumn> registerColumns();

    // What the table can do beyond the page's own state; an action left empty hides its control.
    struct Actions {
        std::function<void(const QString& id)> expand;       // the detail sheet
        std::function<void(std::int64_t document)> open;     // a row's own document
        std::function<void(const QString& id)> pickCategory; // the category cell
    };

    TransactionsTable(TransactionsSelection* selection, QWidget* parent = nullptr);
    void setActions(Actions actions);

    // The page's rows, with the posted ids; duplicates are worked out among these rows only.
    void setPage(std::vector<const TransactionRow*> rows, const std::set<std::string>* posted);
    const std::vector<const TransactionRow*>& pageRows() const { return shown; }
    QStringList pageIDs() const;
    const std::set<QString>& duplicates() const { return duplicateSet; }
    // The selection changed under the table: it draws it again.
    void selectionChanged();
    // The context menu of a row, as the pointer's right click opens it.
    QMenu* rowMenu(const QString& id, QWidget* parent);
    Checkbox* headerBox() const { return header; }
    // The category cell of a shown row in viewport coordinates; empty when the row is not shown.
    QRect categoryCell(const QString& id) const;

signals:
    // Checks changed from the table (boxes, clicks, keys, header).
    void checksChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class Model;
    class Delegate;
    const TransactionRow* rowAtPoint(const QPoint& point) const;
    void placeHeaderBox();
    void askForRoom();
    void refreshHeaderBox();

    TransactionsSelection* selection;
    Actions actions;
    Model* model;
    Checkbox* header;
    std::vector<const TransactionRow*> shown;
    const std::set<std::string>* postedIDs = nullptr;
    std::set<QString> duplicateSet;
};

} // namespace qor
