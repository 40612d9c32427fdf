#pragma once

// The rule table of the mail rules page: one row per rule in the order the screening tries them,
// saying in words what each matches, its action and whether it is on, with Edit, Enable or
// Disable and Delete on each row, a context menu that also moves rules up and down, and dragging
// to reorder. It holds no rules of its own: the page hands it the loaded list and carries out
// every change, then hands it the list again.

#include <records/MailRule.h>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QMessageBox;

namespace qor {

class IntakeRuleSheet;

struct IntakeRuleOperations {
    std::function<void(const MailRule&)> toggle;
    std::function<void(const MailRule&)> remove;
    std::function<void(const MailRule&, MailRule::Kind, const QString& pattern, MailRule::Action)> edit;
    std::function<void(int from, int to)> move;
};

// "Accept: Sender Address is a@b.com, enabled".
QString ruleRowLabel(const MailRule& rule);

// The shared column layout of the header and the rows.
struct IntakeRuleColumns {
    enum Column { priority, type, pattern, action, status, actions, count };
    static constexpr int padding = 16;
    static constexpr int gap = 10;
    static int width(Column column); // 0 for the stretching Matches column
};

class IntakeRuleModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit IntakeRuleModel(std::function<void(int from, int to)> move, QObject* parent = nullptr);
    void setRules(std::vector<MailRule> rules);
    const std::vector<MailRule>& rules() const { return rules_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    // A drag of the row at source to the drop position destination, counted before the row is
    // taken out: asks for the move to the rule's final position. The rows stay as they are until
    // the page hands over the stored list.
    // Drops take no rows in: a drag asks for a move through moveRows and the stored list follows.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    bool moveRows(const QModelIndex& sourceParent, int source, int count, const QModelIndex& destinationParent,
                  int destination) override;

private:
    std::vector<MailRule> rules_;
    std::function<void(int, int)> move;
};

class IntakeRuleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 56;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class IntakeRuleList : public QTableView {
    Q_OBJECT
public:
    explicit IntakeRuleList(QWidget* parent = nullptr);
    // Where a drop at the point in the viewport puts the dragged row, counted before it is taken
    // out: the row under the point, or the one after it on its lower half, or the end.
    int dropPosition(const QPoint& point) const;

signals:
    void deletePressed();
    // A context menu asked for over a row, by the mouse or, for the current row, the keyboard.
    void menuRequested(int row, const QPoint& global);

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int dragged = -1;
};

class IntakeRuleTable : public QWidget {
    Q_OBJECT
public:
    IntakeRuleTable(IntakeRuleOperations operations, QWidget* parent = nullptr);
    void setRules(std::vector<MailRule> rules, bool showAll);
    const std::vector<MailRule>& rules() const { return model->rules(); }

    IntakeRuleModel* ruleModel() const { return model; }
    IntakeRuleList* list() const { return view; }
    QWidget* header() const { return head; }
    // The context menu of the rows with those ids; none when no rule has one of them.
    QMenu* rowMenu(const std::vector<std::int64_t>& ids);
    void edit(const MailRule& rule);
    void askToDelete(const MailRule& rule);
    IntakeRuleSheet* editor() const { return editing; }
    QMessageBox* deleteDialog() const { return deleting; }
    std::optional<std::int64_t> selected() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeRowButtons();
    void openMenu(int row, const QPoint& global);
    std::optional<MailRule> firstOf(const std::vector<std::int64_t>& ids) const;

    IntakeRuleOperations operations;
    QWidget* empty;
    QWidget* tableSide;
    QWidget* head;
    std::vector<QLabel*> headTitles;
    IntakeRuleModel* model;
    IntakeRuleList* view;
    bool showAll = false;
    IntakeRuleSheet* editing = nullptr;
    QMessageBox* deleting = nullptr;
};

} // namespace qor
