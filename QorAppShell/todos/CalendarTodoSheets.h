#pragma once

// The two sheets of the Todos tab: adding a todo (title, project, priority, due day,
// description) and a todo's detail, which edits a copy and writes it only on Done, or deletes the
// todo after a confirmation. Every write goes through the calendar's model; each sheet closes
// after it, even on failure, and the failure shows on the page.

#include "calendarkit/CalendarEventsLogic.h"

#include <records/Todo.h>

#include <QDialog>

#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace qor {

class CalendarDateField;
class CalendarPageModel;
class CalendarSelect;
class CalendarTextArea;

// "1" to "4" titled "P1" to "P4".
const CalendarOptions& calendarPriorityOptions();
// "" titled "Inbox", then each project's id in decimal titled with its name.
CalendarOptions calendarProjectOptions(const std::vector<TodoProject>& projects);
// A picker's text as a priority: P3 for anything that is not 1 to 4.
Todo::Priority priorityOfText(const QString& text);
std::optional<std::int64_t> projectOfText(const QString& text);

class CalendarAddTodo : public QDialog {
    Q_OBJECT
public:
    // added hears the new todo's id once it is written.
    CalendarAddTodo(CalendarPageModel* model, const std::vector<TodoProject>& projects, const QString& project,
                    std::function<void(std::int64_t)> added, QWidget* parent = nullptr);
    void add();

    QLineEdit* titleField() const { return title; }
    CalendarSelect* projectField() const { return project; }
    CalendarSelect* priorityField() const { return priority; }
    CalendarDateField* dueField() const { return due; }
    CalendarTextArea* detailField() const { return detail; }
    QPushButton* addButton() const { return addButton_; }

private:
    CalendarPageModel* model;
    std::function<void(std::int64_t)> added;
    QLineEdit* title;
    CalendarSelect* project;
    CalendarSelect* priority;
    CalendarDateField* due;
    CalendarTextArea* detail;
    QPushButton* addButton_;
};

class CalendarTodoDetail : public QDialog {
    Q_OBJECT
public:
    CalendarTodoDetail(CalendarPageModel* model, const Todo& todo, QWidget* parent = nullptr);
    // What Done would write: the draft, its title trimmed, the old title when it is blank.
    Todo draft() const;
    void done();
    void confirmDelete();
    void remove();
    void flipDone();

    QLineEdit* titleField() const { return title; }
    QToolButton* circle() const { return circle_; }
    CalendarSelect* priorityField() const { return priority; }
    CalendarSelect* projectField() const { return project; }
    CalendarDateField* dueField() const { return due; }
    CalendarTextArea* detailField() const { return detail; }

private:
    void showCircle();

    CalendarPageModel* model;
    Todo todo;
    std::optional<double> completedAt;
    QLineEdit* title;
    QToolButton* circle_;
    CalendarSelect* priority;
    CalendarSelect* project;
    CalendarDateField* due;
    CalendarTextArea* detail;
};

} // namespace qor
