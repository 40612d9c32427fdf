#pragma once

// The one model behind the calendar's pages: the events with payments applied and the todos, each
// as a load, the text of the last change that failed, the todo whose sheet is open and the last
// change to events that can be undone. Every change runs on the library lane, sets or clears the
// problem text and starts a reload; the latest load of each kind wins. GUI thread only.

#include <calendar/CalendarEvent.h>
#include <calendar/CalendarUndo.h>
#include <records/ManualEvent.h>
#include <records/Todo.h>
#include <cards/CardField.h>
#include <database/SQLConnection.h>
#include <store/documents/DocumentDetail.h>

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qor {

class AppTasks;
class ImportStore;

template <class T>
struct CalendarLoad {
    enum class Phase { loading, loaded, failed };
    Phase phase = Phase::loading;
    T value{};
    QString failure;
    bool loaded() const { return phase == Phase::loaded; }
};

struct CalendarTodoData {
    std::vector<Todo> todos;
    std::vector<TodoProject> projects;
};

class CalendarPageModel : public QObject {
    Q_OBJECT
public:
    static inline const QString changeFailed = QStringLiteral("The change wasn't saved. Try again.");
    static inline const QString loadFailed = QStringLiteral("Couldn't read the calendar. Try again.");

    explicit CalendarPageModel(AppTasks& tasks, QObject* parent = nullptr);

    const CalendarLoad<std::vector<CalendarEvent>>& events() const { return events_; }
    const CalendarLoad<CalendarTodoData>& todos() const { return todos_; }
    const std::optional<QString>& problem() const { return problem_; }
    const std::optional<Todo>& editing() const { return editing_; }
    const std::optional<CalendarUndo>& undoable() const { return undoable_; }
    // Notify only when the value differs.
    void setProblem(const std::optional<QString>& text);
    void setEditing(const std::optional<Todo>& todo);

    void load();
    void loadTodos();

    // The undo record comes only once the write succeeded, so a failed change offers no undo.
    void setStatus(EventStatus status, const std::vector<CalendarEvent>& events);
    // The status again without a new undo record: the redo of an undone change.
    void writeStatus(EventStatus status, const std::vector<CalendarEvent>& events);
    void setPriority(std::optional<std::int64_t> priority, const std::vector<CalendarEvent>& events);
    void snooze(const CalendarEvent& event, const std::optional<std::string>& day);
    void reschedule(const CalendarEvent& event, const std::string& day);
    void writeRemindDays(std::optional<std::int64_t> days, const std::vector<EventKey>& keys);
    void setRecurrence(const std::optional<EventRecurrence>& rule, const CalendarEvent& event);
    void saveManualEvent(const ManualEvent& event);
    void deleteManualEvent(std::int64_t id);
    // A new manual event with its repeat rule and priority, stored as its state when either is set.
    void addManualEvent(const ManualEvent& event, const std::optional<EventRecurrence>& rule,
                        std::optional<std::int64_t> priority);
    // The stored manual event of a store id, none when it is gone; a failed read sets the problem
    // text to the error's own message, else to fallback.
    void readManualEvent(std::int64_t id, const QString& fallback,
                         std::function<void(const std::optional<ManualEvent>&)> show);
    // A document's detail for its correction; the newest request of the owner is answered.
    void readDocument(QObject* owner, std::int64_t documentID,
                      std::function<void(const std::optional<DocumentDetail>&, const QString& failure)> show);
    // The corrected fields of a document's card, in order; the first failure stops the rest and
    // leaves those written before it.
    void correct(std::int64_t documentID, const std::vector<std::pair<CardField, SQLValue>>& changes);
    // Takes the change back where the states still show it.
    void apply(const CalendarUndo& undo);

    void saveTodo(const Todo& todo);
    void toggleTodo(const Todo& todo);
    void setTodoPriority(const Todo& todo, Todo::Priority priority);
    // A change of todos or projects: write runs on the library lane and gives the id it made, if
    // any; then the problem text, a todo reload, and done hears that id, none after a failure.
    void changeTodos(std::function<std::int64_t(ImportStore&)> write,
                     std::function<void(std::optional<std::int64_t>)> done = {});

    // Runs whenever both loads are in, with their events and todos.
    std::function<void(const std::vector<CalendarEvent>&, const std::vector<Todo>&)> scheduleReminders;

signals:
    void eventsChanged();
    void todosChanged();
    void problemChanged();
    void editingChanged();
    void undoableChanged();

private:
    // write on the library lane; then the problem text and a reload of events or todos.
    void change(std::function<std::optional<CalendarUndo>(ImportStore&)> write, bool events);
    // A change to events that clears the undo record and makes none.
    void write(std::function<void(ImportStore&)> write);
    void setUndoable(std::optional<CalendarUndo> undo);
    void reschedule();

    AppTasks& tasks_;
    // One owner per kind of request: the task layer answers each owner's newest request only.
    QObject eventLoads_, todoLoads_, changes_, todoChanges_, manualReads_;
    CalendarLoad<std::vector<CalendarEvent>> events_;
    CalendarLoad<CalendarTodoData> todos_;
    std::optional<QString> problem_;
    std::optional<Todo> editing_;
    std::optional<CalendarUndo> undoable_;
};

} // namespace qor
