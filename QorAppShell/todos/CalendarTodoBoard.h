#pragma once

// The Todos tab's board: one column per priority, P1 to P4, each a list of cards with the done
// circle, the title on up to three lines, the priority badge and the due label. A card dragged
// onto another column carries its id as plain text and takes that column's priority; its own
// column writes nothing, and text that names no todo is refused.

#include <records/Todo.h>

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QScrollArea>
#include <QStyledItemDelegate>

#include <cstdint>
#include <vector>

class QLabel;
class QMenu;

namespace qor {

class CalendarPageModel;

// "P1 - Critical" to "P4 - Low".
QString priorityTitle(Todo::Priority priority);
// The ids a drop's plain text names, one per line, in order; lines that are not whole decimal
// numbers are skipped.
std::vector<std::int64_t> droppedTodoIDs(const QString& text);
// A quarter of the board's width less the three gaps, never narrower than 170.
int boardColumnWidth(int boardWidth);

class CalendarBoardModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setTodos(std::vector<Todo> todos, const QDateTime& now);
    const Todo& todo(int row) const { return todos_[static_cast<std::size_t>(row)]; }
    const std::vector<Todo>& todos() const { return todos_; }
    const QDateTime& drawnAt() const { return now_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    std::vector<Todo> todos_;
    QDateTime now_;
};

class CalendarKanbanDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QRect circleRect(const QRect& card);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// One column's card area: the drop target of its priority.
class CalendarBoardColumn : public QListView {
    Q_OBJECT
public:
    CalendarBoardColumn(Todo::Priority priority, QWidget* parent = nullptr);
    Todo::Priority priority() const { return priority_; }
    CalendarBoardModel* cards() const { return model_; }
    bool targeted() const { return targeted_; }
    QString emptyText() const;
    QMenu* cardMenu(const Todo& todo);

signals:
    void dropped(const std::vector<std::int64_t>& ids, qor::Todo::Priority priority);
    void toggleRequested(const qor::Todo& todo);
    void editRequested(const qor::Todo& todo);
    void moveRequested(const qor::Todo& todo, qor::Todo::Priority priority);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions actions) override;

private:
    void setTargeted(bool on);
    Todo::Priority priority_;
    CalendarBoardModel* model_;
    bool targeted_ = false;
};

class CalendarTodoBoard : public QScrollArea {
    Q_OBJECT
public:
    CalendarTodoBoard(CalendarPageModel* model, QWidget* parent = nullptr);
    void setTodos(const std::vector<Todo>& todos, const QDateTime& now);
    CalendarBoardColumn* column(Todo::Priority priority) const;
    QLabel* countLabel(Todo::Priority priority) const;
    // What a drop on the column of priority does: every listed todo among ids takes it.
    void drop(const std::vector<std::int64_t>& ids, Todo::Priority priority);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();
    CalendarPageModel* model;
    std::vector<Todo> todos;
    std::vector<CalendarBoardColumn*> columns;
    std::vector<QLabel*> counts;
    std::vector<QWidget*> holders;
};

} // namespace qor
