#pragma once

// The todo list of the Todos tab: a heading per section of how soon its todos fall due, then a
// row per todo with its done circle, priority badge and menu, title, due label and "More
// actions". The entries are worked out when the tab's inputs change; painting only draws them.
// The shared looks of a todo (priority tint, due label) live here for the board and sheets too.

#include "helpers/CalendarLogic.h"

#include <records/Todo.h>

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>
#include <set>
#include <utility>
#include <vector>

class QMenu;

namespace qor {

struct CalendarTodoSection {
    enum class Case { open, completed };
    Case kind = Case::open;
    CalendarTodoHorizon horizon = CalendarTodoHorizon::noDate; // of an open section only

    CalendarTodoSection(Case kind, CalendarTodoHorizon horizon = CalendarTodoHorizon::noDate)
        : kind(kind), horizon(horizon) {}
    CalendarTodoSection(const Todo& todo, const QDateTime& now);
    bool operator==(const CalendarTodoSection& other) const {
        return kind == other.kind && (kind != Case::open || horizon == other.horizon);
    }
    // In the list's order.
    static const std::vector<CalendarTodoSection>& all();
    QString title() const;
    QColor colour() const;
};

// The sections that hold todos, in order, each with its todos in the given order.
std::vector<std::pair<CalendarTodoSection, std::vector<Todo>>> todoSections(const std::vector<Todo>& visible,
                                                                            const QDateTime& now);

QColor withOpacity(QColor colour, qreal alpha);
// The priority's theme colour: P1 destructive, P2 warning, P3 accent, P4 muted.
QColor todoPriorityTint(Todo::Priority priority);
QString priorityBadgeText(Todo::Priority priority);

struct CalendarDueLook {
    enum class Tone { muted, destructive, success };
    QString text;
    bool medium = false;
    Tone tone = Tone::muted;
    QString accessible;
    QColor colour() const;
};
CalendarDueLook calendarDueLook(const QString& due, bool done, const QDateTime& now);

struct CalendarTodoEntry {
    std::optional<CalendarTodoSection> header; // a section's heading, else a todo's row
    int count = 0;                             // of a heading
    Todo todo;
    bool selected = false;
    bool lastInSection = false;
};

std::vector<CalendarTodoEntry> calendarTodoEntries(const std::vector<Todo>& visible,
                                                   const std::optional<std::set<std::int64_t>>& selected,
                                                   const QDateTime& now);

class CalendarTodoListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setEntries(std::vector<CalendarTodoEntry> entries, bool selecting, const QDateTime& now);
    const CalendarTodoEntry& entry(int row) const { return entries_[static_cast<std::size_t>(row)]; }
    const std::vector<CalendarTodoEntry>& entries() const { return entries_; }
    bool selecting() const { return selecting_; }
    const QDateTime& drawnAt() const { return now_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<CalendarTodoEntry> entries_;
    bool selecting_ = false;
    QDateTime now_;
};

// The places of a row that take a click.
struct CalendarTodoRowParts {
    QRect checkbox, circle, priority, title, due, more;
};

class CalendarTodoDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 44;
    static constexpr int headerHeight = 38;

    using QStyledItemDelegate::QStyledItemDelegate;
    static CalendarTodoRowParts parts(const QRect& rect, const CalendarTodoEntry& entry, bool selecting,
                                      const QDateTime& now);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Draws the "P1" to "P4" badge of a todo's priority in the rectangle.
void paintPriorityBadge(QPainter& painter, const QRect& rect, Todo::Priority priority);
int priorityBadgeWidth();
// The done circle: a filled check when done, an empty ring when open, in the priority's tint.
void paintTodoCircle(QPainter& painter, const QRect& rect, const Todo& todo, int size);

class CalendarTodoList : public QListView {
    Q_OBJECT
public:
    explicit CalendarTodoList(QWidget* parent = nullptr);
    void show(const std::vector<Todo>& visible, const std::optional<std::set<std::int64_t>>& selected,
              const QDateTime& now);
    CalendarTodoListModel* entries() const { return model_; }
    int rowOf(std::int64_t id) const;
    // The menus a row opens: "More actions", the context menu and the priority picker.
    QMenu* actionsMenu(const Todo& todo);
    QMenu* priorityMenu(const Todo& todo);

signals:
    void toggleRequested(const qor::Todo& todo);
    void priorityChosen(const qor::Todo& todo, qor::Todo::Priority priority);
    void editRequested(const qor::Todo& todo);
    void deleteRequested(std::int64_t id);
    void selectionToggled(std::int64_t id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void popUp(QMenu* menu, const QPoint& global);
    CalendarTodoListModel* model_;
};

} // namespace qor
