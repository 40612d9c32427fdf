#pragma once

// The calendar's Todos tab: the project sidebar, the header with the scope's open count, the
// search and filter bar, the selection bar, and the todos as sections of a list or as a board
// of priorities; the add sheet, the detail sheet of the todo the model is editing, and the
// confirmation before todos are deleted. Completing from a row is a step on the window's undo
// stack. It keeps only view state; every change goes through the calendar's model. GUI thread.

#include "calendarkit/CalendarEventsLogic.h"
#include "calendarpage/CalendarPage.h"
#include "calendarpage/CalendarPageModel.h"
#include "controls/ToneLabel.h"
#include "helpers/CalendarTodoFilter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qor {

class CalendarScopeRow;
class CalendarSelect;
class CalendarTodoBoard;
class CalendarTodoList;
class CalendarToggle;
class LoadedView;

const CalendarOptions& todoStatusOptions();
const CalendarOptions& todoPriorityOptions();
// "All Todos", "Inbox", the scoped project's name, else "Todos".
QString todoListTitle(const CalendarTodoScope& scope, const std::vector<TodoProject>& projects);
// "Its 3 todos will be deleted too. This can't be undone.", or "It has no todos. …".
QString projectDeleteMessage(std::int64_t todoCount);
// The todo a "calendar.todo.<id>" request names: none for another request or an unreadable id.
std::optional<std::int64_t> requestedTodo(const QString& request);

class CalendarProjectSidebar : public QWidget {
    Q_OBJECT
public:
    CalendarProjectSidebar(CalendarPageModel* model, QWidget* parent = nullptr);
    void show(const CalendarTodoData& data, const CalendarTodoScope& scope);
    const std::vector<CalendarScopeRow*>& rows() const { return rows_; }
    QLineEdit* nameField() const { return name; }
    QPushButton* addButton() const { return add; }
    void startNaming();
    void submitName();
    void cancelNaming();
    void confirmDelete(const TodoProject& project);
    void deleteProject(const TodoProject& project);

signals:
    void scopeChosen(const qor::CalendarTodoScope& scope);
    void collapseRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CalendarPageModel* model;
    CalendarTodoData data;
    CalendarTodoScope scope;
    QVBoxLayout* list;
    std::vector<CalendarScopeRow*> rows_;
    QPushButton* add;
    QLineEdit* name;
};

class CalendarTodosTab : public QWidget, public CalendarPageTab {
    Q_OBJECT
public:
    static inline const QString requestPrefix = QStringLiteral("calendar.todo.");

    CalendarTodosTab(CalendarPageModel* model, const std::optional<QString>& link, QWidget* parent = nullptr);
    // The filter and the add sheet a link opens the tab with.
    static CalendarTodoFilter filterOf(const std::optional<QString>& link);

    PageActionSet actions() const override;
    const CalendarTodoFilter& filter() const { return filter_; }
    void setFilter(const CalendarTodoFilter& filter);
    std::vector<Todo> visibleTodos() const;
    std::vector<Todo> chosenTodos() const;
    const std::set<std::int64_t>& selectedIDs() const { return selected; }
    bool selecting() const { return selecting_; }
    void toggleSelecting();
    void toggleSelected(std::int64_t id);
    void selectAll();
    void deselectAll();
    bool kanban() const { return kanban_; }
    void setKanban(bool on);
    bool sidebarCollapsed() const { return collapsed; }
    void setSidebarCollapsed(bool on);
    void clearFilters();
    void focusSearch();
    void openAdd();
    // Completes or reopens from a row, with its step on the window's undo stack.
    void toggleDone(const Todo& todo);
    void completeChosen();
    // Asks before todos are deleted; only "Delete" deletes them, in order.
    void askDelete(const std::vector<std::int64_t>& ids);
    void deleteTodos(const std::vector<std::int64_t>& ids);
    // Takes a pending "calendar.todo." request once the todos are loaded.
    void takeRequest();

    CalendarProjectSidebar* sidebar() const { return sidebar_; }
    CalendarTodoList* list() const { return list_; }
    CalendarTodoBoard* board() const { return board_; }
    QWidget* selectionBar() const { return selectionBar_; }
    QLabel* titleLabel() const { return title; }
    QLabel* openCountLabel() const { return openCount; }
    QLabel* selectedCountLabel() const { return selectedCount; }
    QWidget* emptyState() const;
    QWidget* sheet() const { return sheet_; }
    QWidget* detailSheet() const { return detail_; }
    QWidget* confirmation() const { return confirm_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildFilterBar();
    QWidget* buildSelectionBar();
    void todosChanged();
    void refresh();
    void showDetail();
    const std::vector<Todo>& loadedTodos() const;
    const std::vector<TodoProject>& loadedProjects() const;

    CalendarPageModel* model;
    CalendarTodoFilter filter_;
    bool collapsed = false;
    bool kanban_ = false;
    bool selecting_ = false;
    bool addOnShow = false;
    std::set<std::int64_t> selected;
    std::optional<std::int64_t> revealing; // a new todo to bring into view once it is listed
    std::vector<std::int64_t> shownIDs;

    QWidget* collapsedColumn;
    CalendarProjectSidebar* sidebar_;
    QLabel* title;
    QLabel* openCount;
    QLineEdit* search;
    CalendarSelect* statusSelect;
    CalendarSelect* prioritySelect;
    CalendarToggle* viewToggle;
    QToolButton* selectButton;
    QWidget* selectionBar_;
    ToneLabel* selectedCount;
    QPushButton* selectAllButton;
    QPushButton* deselectAllButton;
    LoadedView* loaded;
    QStackedWidget* content;
    CalendarTodoList* list_;
    CalendarTodoBoard* board_;
    QWidget* noTodos;
    QWidget* noMatch;
    QPointer<QWidget> sheet_, detail_, confirm_;
};

QWidget* makeCalendarTodosTab(CalendarPageModel* model, const std::optional<QString>& link, QWidget* parent);

} // namespace qor
