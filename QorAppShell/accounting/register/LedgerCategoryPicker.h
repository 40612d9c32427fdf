#pragma once

// The category of one transaction: a button showing its category as a coloured chip (or the
// suggested one, or an empty "Category" box) that opens a searchable list of the categories. The
// picker never writes: it reports a choice, a new category's name or the removal of the rule
// through its actions, and the register rebuilds it with the stored transaction.

#include <ledger/LedgerTransaction.h>

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QFrame;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace qor {

// The palette colour of a category by its exact name; slate for any other name.
QColor categoryColor(const QString& name);

// A category as a capsule: icon and name on the category's tint, outlined dashed when the category
// was not picked by hand for the transaction.
class LedgerCategoryChip : public QWidget {
    Q_OBJECT
public:
    LedgerCategoryChip(TransactionCategory category, bool ruled, QWidget* parent = nullptr);
    bool ruled() const { return dashed; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TransactionCategory category;
    bool dashed;
};

class LedgerCategoryPicker : public QWidget {
    Q_OBJECT
public:
    using Choose = std::function<void(std::optional<std::int64_t>)>;
    LedgerCategoryPicker(LedgerTransaction txn, std::vector<TransactionCategory> categories, Choose choose,
                         std::function<void()> removeRule = {}, std::function<void(const QString&)> create = {},
                         QWidget* parent = nullptr);

    // The categories whose name holds the query as typed, in the given order.
    std::vector<TransactionCategory> filtered() const;
    QString query() const;
    void setQuery(const QString& text);
    int highlighted() const { return highlight; }
    // Moves the highlight by step within the filtered list; it never wraps.
    void moveHighlight(int step);
    // Return in the search field: the highlighted category, else a new one from the query.
    void submit();

    void openPopover();
    bool isOpen() const;
    QFrame* popover() const { return panel; }
    QAbstractButton* button() const { return face; }
    QLineEdit* searchField() const { return search; }
    // The popover's rows after the search field, by their titles ("New Category “Food”", …).
    QList<QAbstractButton*> rows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeFace();
    void fillList();
    void close();
    void pick(std::optional<std::int64_t> id);
    void makeCategory(const QString& name);
    void scrollToHighlight();

    LedgerTransaction txn;
    std::vector<TransactionCategory> categories;
    Choose choose;
    std::function<void()> removeRule;
    std::function<void(const QString&)> create;
    int highlight = 0;
    QAbstractButton* face = nullptr;
    QFrame* panel = nullptr;
    QLineEdit* search = nullptr;
    QScrollArea* scroller = nullptr;
    QWidget* list = nullptr;
    QVBoxLayout* listLayout = nullptr;
};

} // namespace qor
