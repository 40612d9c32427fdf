#include "calendarpage/CalendarPageModel.h"

#include "appcore/AppTasks.h"
#include "appcore/UserMessage.h"

#include <base/PlainError.h>
#include <calendar/CalendarChanges.h>
#include <calendar/CalendarFetch.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/money/DueEventStore.h>
#include <store/records/ManualEventStore.h>
#include <store/records/TodoStore.h>
#include <store/documents/CorrectionStore.h>
#include <store/documents/LibraryRowStore.h>

#include <chrono>
#include <system_error>

namespace qor {

namespace {

QString reportOf(const std::exception_ptr& error, const QString& fallback) {
    return QString::fromStdString(PlainError::report(error, fallback.toStdString()));
}

// Wall clock time in seconds since the system clock's epoch, with the fraction kept; toggleTodo
// stores it as completedAt.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

CalendarPageModel::CalendarPageModel(AppTasks& tasks, QObject* parent) : QObject(parent), tasks_(tasks) {}

// A second failure with the same text sends no signal, since the first text is still set. A change
// that succeeds in between clears it, and the next failure is announced again.
void CalendarPageModel::setProblem(const std::optional<QString>& text) {
    if (text == problem_) return;
    problem_ = text;
    emit problemChanged();
}

void CalendarPageModel::setEditing(const std::optional<Todo>& todo) {
    if (todo == editing_) return;
    editing_ = todo;
    emit editingChanged();
}

void CalendarPageModel::setUndoable(std::optional<CalendarUndo> undo) {
    // Records aren't compared: only none over none is skipped, so one record replacing another
    // still notifies.
    if (!undo && !undoable_) return;
    undoable_ = std::move(undo);
    emit undoableChanged();
}

void CalendarPageModel::load() {
    tasks_.library(
        &eventLoads_, [](ImportStore& store) { return CalendarModel::fetchEvents(store); },
        [this](const Outcome<std::vector<CalendarEvent>>& outcome) {
            // A reload keeps the list shown until it has its own answer.
            if (outcome.ok()) {
                events_ = {CalendarLoad<std::vector<CalendarEvent>>::Phase::loaded, outcome.value(), {}};
            } else {
                // A failed reload drops the list shown so far: the value becomes empty and the
                // failure text takes its place. reschedule then does nothing until a later load
                // succeeds.
                events_ = {
                    CalendarLoad<std::vector<CalendarEvent>>::Phase::failed, {}, reportOf(outcome.error(), loadFailed)};
            }
            emit eventsChanged();
            reschedule();
        });
}

void CalendarPageModel::loadTodos() {
    tasks_.library(
        &todoLoads_,
        [](ImportStore& store) {
            return CalendarTodoData{store.todos().todos(), store.todos().todoProjects()};
        },
        [this](const Outcome<CalendarTodoData>& outcome) {
            if (outcome.ok())
                todos_ = {CalendarLoad<CalendarTodoData>::Phase::loaded, outcome.value(), {}};
            else
                todos_ = {CalendarLoad<CalendarTodoData>::Phase::failed, {}, userMessage(outcome.error())};
            emit todosChanged();
            reschedule();
        });
}

void CalendarPageModel::reschedule() {
    if (scheduleReminders && events_.loaded() && todos_.loaded()) scheduleReminders(events_.value, todos_.value.todos);
}

void CalendarPageModel::change(std::function<std::optional<CalendarUndo>(ImportStore&)> write, bool events) {
    tasks_.library(&changes_, std::move(write), [this, events](const Outcome<std::optional<CalendarUndo>>& outcome) {
        setProblem(outcome.ok() ? std::nullopt : std::optional(reportOf(outcome.error(), changeFailed)));
        if (outcome.ok() && outcome.value()) setUndoable(outcome.value());
        events ? load() : loadTodos();
    });
}

void CalendarPageModel::write(std::function<void(ImportStore&)> write) {
    // Cleared before the task is queued, so the old undo is gone at once and stays gone even if
    // this write fails.
    setUndoable(std::nullopt);
    change(
        [write = std::move(write)](ImportStore& store) {
            write(store);
            return std::optional<CalendarUndo>();
        },
        true);
}

void CalendarPageModel::setStatus(EventStatus status, const std::vector<CalendarEvent>& events) {
    setUndoable(std::nullopt);
    // The events are captured by value: the task runs later on the library lane, when the caller's
    // vector may have changed or gone.
    change([status, events](ImportStore& store) { return CalendarModel::setStatus(store, status, events); }, true);
}

void CalendarPageModel::writeStatus(EventStatus status, const std::vector<CalendarEvent>& events) {
    write([status, events](ImportStore& store) { CalendarModel::writeStatus(store, status, events); });
}

void CalendarPageModel::setPriority(std::optional<std::int64_t> priority, const std::vector<CalendarEvent>& events) {
    // Only the keys travel with the task, not the whole events. These are state keys, whereas
    // snooze writes under the occurrence key.
    std::vector<EventKey> keys;
    for (const CalendarEvent& event : events) keys.push_back(event.stateKey());
    write([priority, keys](ImportStore& store) { CalendarModel::writePriority(store, priority, keys); });
}

void CalendarPageModel::snooze(const CalendarEvent& event, const std::optional<std::string>& day) {
    write([key = event.occurrenceKey(), day](ImportStore& store) { CalendarModel::writeSnooze(store, key, day); });
}

void CalendarPageModel::reschedule(const CalendarEvent& event, const std::string& day) {
    write([event, day](ImportStore& store) { CalendarModel::reschedule(store, event, day); });
}

void CalendarPageModel::writeRemindDays(std::optional<std::int64_t> days, const std::vector<EventKey>& keys) {
    write([days, keys](ImportStore& store) { CalendarModel::writeRemindDays(store, days, keys); });
}

void CalendarPageModel::setRecurrence(const std::optional<EventRecurrence>& rule, const CalendarEvent& event) {
    // The rule in force already: nothing to write and nothing to reload.
    if (rule == event.recurrence) return;
    write([rule, event](ImportStore& store) { CalendarModel::setRecurrence(store, rule, event); });
}

void CalendarPageModel::saveManualEvent(const ManualEvent& event) {
    write([event](ImportStore& store) {
        // An id of 0 marks an event that isn't stored yet; any other id updates the stored one.
        if (event.id == 0)
            store.manualEvents().addManualEvent(event);
        else
            store.manualEvents().updateManualEvent(event);
    });
}

void CalendarPageModel::deleteManualEvent(std::int64_t id) {
    write([id](ImportStore& store) { store.manualEvents().deleteManualEvent(id); });
}

void CalendarPageModel::addManualEvent(const ManualEvent& event, const std::optional<EventRecurrence>& rule,
                                       std::optional<std::int64_t> priority) {
    write([event, rule, priority](ImportStore& store) {
        // The event has to be added first, because the key of its state needs the new id.
        const std::int64_t id = store.manualEvents().addManualEvent(event);
        if (!rule && !priority) return;
        EventState state(EventStatus::pending);
        state.recurrence = rule;
        state.priority = priority;
        // The state's key takes the id negated, together with the due date: a new event with id 12
        // is keyed by -12. Without a rule or a priority the early return above leaves no state
        // behind.
        store.dueEvents().writeEventState(state, {-id, event.dueDate});
    });
}

void CalendarPageModel::readManualEvent(std::int64_t id, const QString& fallback,
                                        std::function<void(const std::optional<ManualEvent>&)> show) {
    // Reads the whole list and looks for the id in the answer. After a failed read show isn't
    // called at all; a success leaves the problem text alone.
    tasks_.library(
        &manualReads_, [](ImportStore& store) { return store.manualEvents().manualEvents(); },
        [this, id, fallback, show = std::move(show)](const Outcome<std::vector<ManualEvent>>& outcome) {
            if (!outcome.ok()) {
                setProblem(reportOf(outcome.error(), fallback));
                return;
            }
            for (const ManualEvent& event : outcome.value())
                if (event.id == id) return show(event);
            show(std::nullopt);
        });
}

void CalendarPageModel::readDocument(
    QObject* owner, std::int64_t documentID,
    std::function<void(const std::optional<DocumentDetail>&, const QString& failure)> show) {
    // The request belongs to the caller's owner and not to a member, so two owners asking at the
    // same time don't displace each other.
    tasks_.library(
        owner,
        [documentID](ImportStore& store) {
            auto detail = store.rows().documentDetail(documentID);
            // A document that is gone is thrown as an error, so it reaches show by the same path
            // as a failed read: no detail, but a text. The page's problem text isn't touched.
            if (!detail) throw std::system_error(ENOENT, std::generic_category());
            return *detail;
        },
        [show = std::move(show)](const Outcome<DocumentDetail>& outcome) {
            if (outcome.ok())
                show(outcome.value(), QString());
            else
                show(std::nullopt, userMessage(outcome.error()));
        });
}

void CalendarPageModel::correct(std::int64_t documentID, const std::vector<std::pair<CardField, SQLValue>>& changes) {
    write([documentID, changes](ImportStore& store) {
        for (const auto& [field, value] : changes) store.corrections().correctCard(field, value, documentID);
    });
}

void CalendarPageModel::apply(const CalendarUndo& undo) {
    // The lambda copies undo before write clears undoable_, so a caller may pass a reference to
    // that very record. Going through write also means that taking a change back leaves no undo
    // record.
    write([undo](ImportStore& store) { undo.restore(store); });
}

void CalendarPageModel::saveTodo(const Todo& todo) {
    change(
        [todo](ImportStore& store) {
            store.todos().updateTodo(todo);
            return std::optional<CalendarUndo>();
        },
        false);
}

void CalendarPageModel::toggleTodo(const Todo& todo) {
    Todo copy = todo;
    copy.completedAt = todo.isDone() ? std::nullopt : std::optional(secondsNow());
    saveTodo(copy);
}

void CalendarPageModel::setTodoPriority(const Todo& todo, Todo::Priority priority) {
    // The same priority again costs neither a write nor a reload.
    if (todo.priority == priority) return;
    Todo copy = todo;
    copy.priority = priority;
    saveTodo(copy);
}

void CalendarPageModel::changeTodos(std::function<std::int64_t(ImportStore&)> write,
                                    std::function<void(std::optional<std::int64_t>)> done) {
    tasks_.library(&todoChanges_, std::move(write),
                   [this, done = std::move(done)](const Outcome<std::int64_t>& outcome) {
                       setProblem(outcome.ok() ? std::nullopt : std::optional(reportOf(outcome.error(), changeFailed)));
                       loadTodos();
                       if (done) done(outcome.ok() ? std::optional(outcome.value()) : std::nullopt);
                   });
}

} // namespace qor

#include "moc_CalendarPageModel.cpp"
